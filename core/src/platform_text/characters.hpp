#pragma once

// Text characters, canonical equality and order.
//
// A text is a valid UTF-8 byte string; offsets are byte offsets on scalar boundaries. A character is the
// byte range that `character_end` delimits (a CR LF pair, a pair of regional indicators, or one scalar,
// each followed by the attaching scalars after it). Views returned point into the argument.

#include <compare>
#include <cstddef>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "platform_text/normalization.hpp"

namespace quillex::platform_text {

// The offset where the character that begins at `start` ends; `start` itself at the text's end. A start
// past the end or inside a scalar stops the core (a slicing fault of the caller).
std::size_t character_end(std::string_view text, std::size_t start);

// The text's characters, in order (empty for an empty text).
std::vector<std::string_view> characters(std::string_view text);

// The number of characters.
std::size_t count(std::string_view text);

// The first n characters; the whole text when it has fewer.
std::string_view prefix(std::string_view text, std::size_t n);
// The last n characters; the whole text when it has n or fewer.
std::string_view suffix(std::string_view text, std::size_t n);
// The text without its first n characters; empty when it has n or fewer.
std::string_view drop_first(std::string_view text, std::size_t n);
// The text without its last n characters; empty when it has n or fewer.
std::string_view drop_last(std::string_view text, std::size_t n);

// Whether the two texts are canonically equivalent (their NFC forms are equal byte for byte).
bool equal(std::string_view a, std::string_view b);

// Whether both lists have the same length and their texts are `equal` position by position. Takes any
// two ranges whose elements convert to std::string_view (std::vector<std::string>, spans, arrays...).
template <class A, class B>
requires std::ranges::sized_range<const A> && std::ranges::sized_range<const B> &&
    std::convertible_to<std::ranges::range_reference_t<const A>, std::string_view> &&
    std::convertible_to<std::ranges::range_reference_t<const B>, std::string_view>
bool equal_texts(const A& a, const B& b) {
  if (std::ranges::size(a) != std::ranges::size(b)) return false;
  auto j = std::ranges::begin(b);
  for (auto i = std::ranges::begin(a); i != std::ranges::end(a); ++i, ++j) {
    if (!equal(std::string_view(*i), std::string_view(*j))) return false;
  }
  return true;
}

// The order of the NFC texts, byte by byte (the order of their scalars); canonically equivalent texts
// compare equal. Two ASCII texts compare by their bytes without normalising.
std::strong_ordering compare(std::string_view a, std::string_view b);

// Whether a sorts before b: `compare(a, b) < 0`.
bool less(std::string_view a, std::string_view b);

// Whether the text begins with the prefix, character by character under `equal`.
bool has_prefix(std::string_view text, std::string_view prefix);

// Whether the text ends with the suffix, character by character under `equal`.
bool has_suffix(std::string_view text, std::string_view suffix);

// The comparison object of `less`, for sorting and ordered containers.
struct Less {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return less(a, b); }
};

}  // namespace quillex::platform_text
