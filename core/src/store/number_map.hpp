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
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillex::store {

class NumberMap {
 public:
  NumberMap();

  std::optional<std::int64_t> number(std::string_view text) const;
  std::optional<std::string_view> text(std::int64_t number) const;
  // Enters the pair. A text entered before takes the new number; the number it had still gives it.
  void insert(std::string_view text, std::int64_t number);

 private:
  struct Entry {
    const char* data;
    std::uint32_t size;
    std::int64_t number;
    std::string_view view() const { return {data, size}; }
  };
  static constexpr std::uint32_t kEmpty = 0;

  // Seeded per map, so that texts from outside cannot be chosen to collide.
  std::size_t hash(std::string_view text) const;
  // The slot of the text in `slots_`: the one that holds it, or the empty one where it belongs.
  std::size_t slot_of(std::string_view text, std::size_t hashed) const;
  const char* keep(std::string_view text);
  void grow();

  std::vector<Entry> entries_;
  // Open addressing over the texts' hashes: entry position + 1, or kEmpty.
  std::vector<std::uint32_t> slots_;
  // By number, entry position + 1: numbers from 0 up to a few times the count of entries, as the base gives
  // them; the others in `sparse_`.
  std::vector<std::uint32_t> dense_;
  std::unordered_map<std::int64_t, std::uint32_t> sparse_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_size_ = 0;
  std::size_t block_used_ = 0;
  std::uint64_t seed_;
};

}  // namespace quillex::store
