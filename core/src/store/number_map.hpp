#pragma once

// One numbering of the base in both directions: an identifier or a device id (compared byte for byte) to
// its number, and back. Every text is held once, in blocks that never move, so that opening a base of
// many cards costs one pass and a few large allocations rather than two per identifier, and a view that
// `text` gives stays valid for the map's life, whatever is entered after it.
//
//   NumberMap uuids;
//   uuids.insert("6F9619FF-8B86-D011-B42D-00CF4FC964FF", 7);
//   uuids.number("6F9619FF-8B86-D011-B42D-00CF4FC964FF");  // 7
//   uuids.text(7);                                          // the identifier

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform_text/keyed.hpp"

namespace quillex::store {

// Whether a number stands near enough to the others, `count` of them, for a table by number rather than a
// map: numbers given from 1, as the base gives them, stand within a few times their count.
constexpr bool within_dense_numbers(std::uint64_t number, std::uint64_t count) {
  return number < 4 * count + 4096;
}

class NumberMap {
 public:
  std::optional<std::int64_t> number(std::string_view text) const;
  std::optional<std::string_view> text(std::int64_t number) const;
  // Enters the pair. A text entered before takes the new number; the number it had still gives it.
  void insert(std::string_view text, std::int64_t number) { insert(text, number, hash(text)); }
  // The same with the text's `hash`, worked out ahead with `prefetch` so that its place in the index is at
  // hand when it is entered: a large map's index is read at random, a miss of the cache for each text.
  void insert(std::string_view text, std::int64_t number, std::uint64_t hash);
  std::uint64_t hash(std::string_view text) const { return index_.hash(text); }
  void prefetch(std::uint64_t hash) const { index_.prefetch(hash); }
  // How many texts have a number.
  std::size_t size() const { return entries_.size(); }
  // Room for numbers up to `highest`, given densely from 1 as the base gives them, without growing again.
  void reserve(std::size_t highest);

 private:
  struct Entry {
    std::string_view text;
    std::int64_t number;
  };
  static constexpr std::uint32_t kEmpty = 0;

  std::vector<Entry> entries_;
  // The texts' seeded hashes, so that texts from outside cannot be chosen to collide, to entry positions.
  platform_text::detail::FormIndex index_;
  // By number, entry position + 1 or kEmpty: numbers from 0 up to a few times the count of entries, as the
  // base gives them; the others in `sparse_`.
  std::vector<std::uint32_t> dense_;
  std::unordered_map<std::int64_t, std::uint32_t> sparse_;
  platform_text::TextArena texts_;
};

}  // namespace quillex::store
