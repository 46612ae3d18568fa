#include "model/pseudo_language.hpp"

#include <cstddef>
#include <span>
#include <vector>

#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::model::pseudo_language {

namespace {

// The accented form of a character made of one plain letter; nothing for any other character.
std::string_view accented(std::string_view character) {
  if (character.size() != 1) return {};
  switch (character[0]) {
    case 'A':
      return "\u00C0";
    case 'a':
      return "\u00E0";
    case 'C':
      return "\u00C7";
    case 'c':
      return "\u00E7";
    case 'E':
      return "\u00C9";
    case 'e':
      return "\u00E9";
    case 'I':
      return "\u00CE";
    case 'i':
      return "\u00EE";
    case 'N':
      return "\u00D1";
    case 'n':
      return "\u00F1";
    case 'O':
      return "\u00D4";
    case 'o':
      return "\u00F4";
    case 'S':
      return "\u0160";
    case 's':
      return "\u0161";
    case 'U':
      return "\u00DB";
    case 'u':
      return "\u00FB";
    case 'Y':
      return "\u0178";
    case 'y':
      return "\u00FF";
    case 'Z':
      return "\u017D";
    case 'z':
      return "\u017E";
    default:
      return {};
  }
}

// Whether the character is one scalar with general category Nd.
bool is_digit_character(std::string_view character) {
  const auto decoded = platform_text::utf8::decode(character, 0);
  return decoded.length == character.size() && platform_text::is_decimal_digit(decoded.scalar);
}

// The number of characters of the placeholder that begins at `at`, or 0 when none begins there.
std::size_t placeholder_length(std::span<const std::string_view> characters, std::size_t at) {
  if (characters[at] != "%" || at + 1 >= characters.size()) return 0;
  const std::string_view next = characters[at + 1];
  if (next == "%" || next == "@") return 2;
  std::size_t end = at + 1;
  while (end < characters.size() && is_digit_character(characters[end])) ++end;
  if (end == at + 1 || end + 1 >= characters.size()) return 0;
  if (characters[end] != "$" || characters[end + 1] != "@") return 0;
  return end + 2 - at;
}

// Tail units per character, in tenths, by the length of the text.
std::size_t tenths_per_character(std::size_t count) {
  if (count <= 10) return 10;
  if (count <= 20) return 8;
  if (count <= 40) return 5;
  return 3;
}

}  // namespace

std::string stretched(std::string_view text) {
  if (text.empty()) return {};
  const std::vector<std::string_view> characters = platform_text::characters(text);
  const std::size_t count = characters.size();

  std::string out = "\u27E6";
  for (std::size_t i = 0; i < count;) {
    if (const std::size_t length = placeholder_length(characters, i)) {
      for (std::size_t j = i; j < i + length; ++j) out += characters[j];
      i += length;
      continue;
    }
    const std::string_view replacement = accented(characters[i]);
    out += replacement.empty() ? characters[i] : replacement;
    ++i;
  }
  // The ceiling of count × factor, in whole numbers.
  const std::size_t units = (count * tenths_per_character(count) + 9) / 10;
  for (std::size_t i = 0; i < units; ++i) {
    if (i % 6 == 0) out += ' ';
    out += "\u00B7";
  }
  out += "\u27E7";
  return out;
}

}  // namespace quillex::model::pseudo_language
