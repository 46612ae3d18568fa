#pragma once

// The one order of texts shown in lists, groups and sites: by a sort key in which case and accents no
// longer count and runs of digits compare by their value.
//
//   ordering::key("Tome 7")                   // "tome 00000000000000000007"
//   ordering::sorted(titles, true, [](const std::string& t) -> std::string_view { return t; });

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillex::model::ordering {

// Runs of ASCII digits shorter than this are padded with zeros on the left to this width.
inline constexpr std::size_t kDigitWidth = 20;

// The sort key of a text: a negative date "-YYYY-MM-DD" rewritten with 9999 - YYYY (older years first),
// folded, then every run of fewer than 20 ASCII digits padded to 20 digits. Keys compare byte by byte.
std::string key(std::string_view text);

// Appends the sort key of the text to `out`.
void key_into(std::string_view text, std::string& out);

// As `key_into`, for a text whose fold (`folding::fold(text)`) is at hand: the text is not folded again.
void key_of_folded_into(std::string_view text, std::string_view folded, std::string& out);

// The order of two texts: by their keys, then by their bytes.
std::strong_ordering compare(std::string_view a, std::string_view b);

// The positions 0 … n-1 in the stable order of the keys: ascending, or descending with equal keys still
// in their incoming order.
std::vector<std::uint32_t> sorted_positions(const std::vector<std::string>& keys, bool ascending);

// The items in the order of the keys of their texts (`text_of`, called once per item), stably.
template <class T, class TextOf>
std::vector<T> sorted(std::vector<T> items, bool ascending, TextOf&& text_of) {
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (const T& item : items) keys.push_back(key(text_of(item)));
  const std::vector<std::uint32_t> order = sorted_positions(keys, ascending);
  std::vector<T> out;
  out.reserve(items.size());
  for (const std::uint32_t i : order) out.push_back(std::move(items[i]));
  return out;
}

// What the user typed to search a list, folded.
class SearchText {
 public:
  explicit SearchText(std::string_view text);

  const std::string& text() const { return folded_; }

  // Whether the word (folded already) occurs in the search text as consecutive bytes; always for an
  // empty word.
  bool contains(std::string_view word) const;

 private:
  std::string folded_;
};

}  // namespace quillex::model::ordering
