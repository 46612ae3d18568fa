/*
 * Works on UTF-8 bytes directly, walking each text by decoded scalar lengths. match_offsets,
 * ns_replacing and ns_components share one search loop, for_each_aligned_match, which takes a byte
 * match only when neither edge falls before an attaching scalar; ns_replacing_ascii runs its own
 * scalar loop with the same edge test. ns_contains instead normalises both texts and asks for
 * character boundaries, and split compares whole characters under canonical equality. No state is
 * kept between calls. Views in the results point into the text argument, so that text must outlive
 * them.
 */
#include "platform_text/case_and_search.hpp"

#include <cstdint>

#include "platform_text/characters.hpp"
#include "platform_text/normalization.hpp"
#include "platform_text/unicode.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::platform_text {

namespace {

// Case mapping ------------------------------------------------------------------------------------------

enum class Case { lower, upper };

template <Case kCase>
std::string map_case(std::string_view text) {
  std::string out;
  // A mapping can take more bytes than its source, so a little spare room saves short texts a
  // second allocation; longer growth is left to the string.
  out.reserve(text.size() + 8);
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    const std::size_t ascii_end = utf8::skip_ascii(text, pos);
    if (ascii_end != pos) {
      const std::size_t old = out.size();
      out.resize(old + (ascii_end - pos));
      char* dst = out.data() + old;
      const char* src = text.data() + pos;
      for (std::size_t i = 0; i < ascii_end - pos; ++i) {
        const auto c = static_cast<unsigned char>(src[i]);
        if constexpr (kCase == Case::lower) {
          // The unsigned cast turns two comparisons into one: 'A' gives 0 and passes, '[' gives 26
          // and fails, and '@' gives -1, which wraps to a huge value and fails.
          dst[i] = static_cast<char>(static_cast<unsigned>(c - 'A') < 26u ? c + 32 : c);
        } else {
          dst[i] = static_cast<char>(static_cast<unsigned>(c - 'a') < 26u ? c - 32 : c);
        }
      }
      pos = ascii_end;
      // The ASCII run may have used up the text, and decode needs a byte at pos.
      if (pos >= n) break;
    }
    const auto d = utf8::decode(text, pos);
    const auto mapping =
        kCase == Case::lower ? unicode::lowercase_mapping(d.scalar) : unicode::uppercase_mapping(d.scalar);
    // An empty mapping means that the scalar has no other case, so its own bytes are copied.
    // Otherwise one scalar may give several, as U+00DF gives two when upper-cased.
    if (mapping.empty()) {
      out.append(text.substr(pos, d.length));
    } else {
      for (std::size_t i = 0; i < mapping.size(); ++i) utf8::append_scalar(out, mapping[i]);
    }
    pos += d.length;
  }
  return out;
}

// The scalars that `capitalized_first` takes after the first one.
bool follows_first(char32_t c) {
  return unicode::combining_class(c) != 0 || (c >= 0x200C && c <= 0x200D) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF);
}

// The platform's set of white space and newlines.
bool in_trimming_set(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  // Settles the rest of ASCII, U+0021 to U+007F, before the longer list is tried.
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Aligned matches --------------------------------------------------------------------------------------

bool attaches_at(std::string_view text, std::size_t at) {
  // ASCII never attaches, which spares most calls the decode. The offset must be below text.size()
  // and on a scalar boundary.
  if (static_cast<unsigned char>(text[at]) < 0x80) return false;
  return unicode::is_attaching(utf8::decode(text, at).scalar);
}

bool is_aligned(std::string_view text, std::size_t start, std::size_t end) {
  // The tests for 0 and for the text's end come first because attaches_at reads the byte at its
  // offset. Searching "e" in U+0065 U+0301 matches bytes 0 to 1, but U+0301 attaches at 1, so the
  // match is refused.
  return (start == 0 || !attaches_at(text, start)) && (end == text.size() || !attaches_at(text, end));
}

// Calls found(start) for each aligned match of a non-empty needle, leftmost first.
template <class Found>
void for_each_aligned_match(std::string_view text, std::string_view needle, Found&& found) {
  // An empty needle would match at `from` without moving it, and the loop would not end.
  if (needle.empty()) return;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(needle, from);
    if (at == std::string_view::npos) return;
    if (is_aligned(text, at, at + needle.size())) {
      found(at);
      // Resuming after the match keeps matches from overlapping: "aa" in "aaa" is found at 0 only.
      from = at + needle.size();
    } else {
      // A refused match is passed by one scalar, not by the needle's length, since an aligned
      // match may begin inside it.
      from = at + utf8::scalar_length(text, at);
    }
  }
}

// The three scalars whose canonical decomposition is one ASCII scalar, with that scalar.
bool scalars_match(char32_t a, char32_t b) {
  if (a == b) return true;
  const auto pair = [&](char32_t x, char32_t y) { return (a == x && b == y) || (a == y && b == x); };
  return pair(0x037E, 0x003B) || pair(0x1FEF, 0x0060) || pair(0x212A, 0x004B);
}

}  // namespace

std::string lowercased(std::string_view text) { return map_case<Case::lower>(text); }

std::string uppercased(std::string_view text) { return map_case<Case::upper>(text); }

std::string capitalized_first(std::string_view text) {
  if (text.empty()) return {};
  const std::size_t n = text.size();
  const auto first = utf8::decode(text, 0);
  std::size_t end = first.length;
  if (first.scalar == '\r' && end < n && text[end] == '\n') {
    end += 1;
  } else {
    while (end < n) {
      const auto next = utf8::decode(text, end);
      if (!follows_first(next.scalar)) break;
      end += next.length;
    }
  }
  // The first part gets the full upper-case mapping, not a title-case one: U+00DF followed by "a"
  // becomes "SSa". The rest is copied unchanged.
  std::string out = uppercased(text.substr(0, end));
  out.append(text.substr(end));
  return out;
}

bool is_letter_character(std::string_view character) {
  if (character.empty()) return false;
  const char32_t c = utf8::decode(character, 0).scalar;
  // Setting bit 0x20 folds upper case onto lower, and the subtraction is unsigned: 'Z' gives 25
  // and passes, '[' gives 26 and fails, '@' wraps around and fails.
  if (c < 0x80) return (c | 0x20) - 'a' < 26u;
  if (c < 0xAA) return false;
  return unicode::is_alphabetic(c);
}

bool is_whitespace_character(std::string_view character) {
  if (character.empty()) return false;
  return unicode::is_white_space(utf8::decode(character, 0).scalar);
}

bool is_decimal_digit(char32_t scalar) { return unicode::is_decimal_digit(scalar); }

std::string_view trim_whitespace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto d = utf8::decode(text, start);
    if (!in_trimming_set(d.scalar)) break;
    start += d.length;
  }
  std::size_t end = text.size();
  // When the whole text is trimmed, start is already at the end, so this loop does not run and the
  // result is an empty view.
  while (end > start) {
    const std::size_t last = utf8::previous_start(text, end);
    if (!in_trimming_set(utf8::decode(text, last).scalar)) break;
    end = last;
  }
  return text.substr(start, end - start);
}

std::vector<std::size_t> match_offsets(std::string_view text, std::string_view needle) {
  std::vector<std::size_t> out;
  for_each_aligned_match(text, needle, [&](std::size_t at) { out.push_back(at); });
  return out;
}

bool ns_contains(std::string_view text, std::string_view needle) {
  if (needle.empty()) return false;
  const auto text_form = canonical_form(text);
  const auto needle_form = canonical_form(needle);
  // These views may point into text_form and needle_form, which therefore stay alive to the end of
  // the function.
  const std::string_view t = text_form.view();
  const std::string_view k = needle_form.view();
  std::size_t at = t.find(k);
  if (at == std::string_view::npos) return false;
  // CR LF is the only ASCII character of two bytes. Without a CR every byte of an ASCII text is a
  // character, so the match just found already lies on boundaries.
  if (t.find('\r') == std::string_view::npos && utf8::is_ascii(t)) return true;
  // One flag for each byte offset and one for the end, since a match may finish at t.size().
  std::vector<std::uint8_t> boundary(t.size() + 1, 0);
  for (std::size_t pos = 0; pos < t.size(); pos = character_end(t, pos)) boundary[pos] = 1;
  boundary[t.size()] = 1;
  while (at != std::string_view::npos) {
    // For "\n" in "\r\n" the bytes match at 1, but only 0 and 2 are boundaries, so the answer is
    // false.
    if (boundary[at] && boundary[at + k.size()]) return true;
    at = t.find(k, at + utf8::scalar_length(t, at));
  }
  return false;
}

std::string ns_replacing(std::string_view text, std::string_view target, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  // Everything before this offset is already in the output. Replacing "b" by "X" in "abcb" appends
  // "a", "X", "c", "X" and then an empty tail.
  std::size_t copied = 0;
  for_each_aligned_match(text, target, [&](std::size_t at) {
    out.append(text.substr(copied, at - copied));
    out.append(replacement);
    copied = at + target.size();
  });
  out.append(text.substr(copied));
  return out;
}

std::string ns_replacing_ascii(std::string_view text, std::string_view target, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  // With nothing to match, the loop below would succeed at once with end equal to pos and never
  // advance.
  if (target.empty()) {
    out.append(text);
    return out;
  }
  // The target is held as scalars because matching ones can differ in length: U+212A takes three
  // bytes and "K" one. The match's end is therefore tracked in the text, not computed from
  // target.size().
  std::vector<char32_t> wanted;
  for (std::size_t pos = 0; pos < target.size();) {
    const auto d = utf8::decode(target, pos);
    wanted.push_back(d.scalar);
    pos += d.length;
  }
  const std::size_t n = text.size();
  std::size_t copied = 0;
  std::size_t pos = 0;
  while (pos < n) {
    std::size_t end = pos;
    std::size_t matched = 0;
    while (matched < wanted.size() && end < n) {
      const auto d = utf8::decode(text, end);
      if (!scalars_match(d.scalar, wanted[matched])) break;
      end += d.length;
      ++matched;
    }
    if (matched == wanted.size() && is_aligned(text, pos, end)) {
      out.append(text.substr(copied, pos - copied));
      out.append(replacement);
      copied = pos = end;
      continue;
    }
    pos += utf8::scalar_length(text, pos);
  }
  out.append(text.substr(copied));
  return out;
}

std::vector<std::string_view> ns_components(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for_each_aligned_match(text, separator, [&](std::size_t at) {
    out.push_back(text.substr(start, at - start));
    start = at + separator.size();
  });
  // Added even when empty, so "a,b," split at "," gives "a", "b" and "".
  out.push_back(text.substr(start));
  return out;
}

std::vector<std::string_view> split(std::string_view text, char32_t separator, std::size_t max_splits,
                                    bool omit_empty) {
  std::vector<std::string_view> parts;
  if (text.empty() || max_splits == 0) {
    if (!(text.empty() && omit_empty)) parts.push_back(text);
    return parts;
  }
  const std::string separator_text = utf8::encode(separator);
  const std::string separator_nfc = nfc(separator_text);
  // `equal(character, separator)`, with the separator's NFC computed once.
  const auto is_separator = [&](std::string_view character) {
    if (character == separator_text) return true;
    if (character.size() == 1) return character == separator_nfc;  // one ASCII byte is its own NFC
    // Lets a separator U+00E9 match the character U+0065 U+0301, whose NFC is the same bytes.
    return canonical_form(character).view() == separator_nfc;
  };
  const auto keep = [&](std::string_view part) { return !(part.empty() && omit_empty); };

  std::size_t start = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    // Whole characters are compared, so a comma followed by U+0301 is one character and does not
    // separate.
    const std::size_t end = character_end(text, pos);
    if (is_separator(text.substr(pos, end - pos))) {
      const std::string_view part = text.substr(start, pos - start);
      // Moves on even when the part is omitted, so that the next part begins after this separator.
      start = end;
      if (keep(part)) {
        parts.push_back(part);
        // Only kept parts count. Splitting "a,,b,c" at "," with a maximum of 2 and empty parts
        // omitted gives "a" and "b", then the rest "c"; a maximum of 1 gives "a" and the unsplit
        // ",b,c".
        if (parts.size() == max_splits) {
          const std::string_view rest = text.substr(end);
          if (keep(rest)) parts.push_back(rest);
          return parts;
        }
      }
    }
    pos = end;
  }
  // Without any separator start is still 0, and this is the whole text.
  const std::string_view last = text.substr(start);
  if (keep(last)) parts.push_back(last);
  return parts;
}

std::vector<std::string_view> split_omitting(std::string_view text, char32_t separator) {
  return split(text, separator, kNoMaximum, true);
}

}  // namespace quillex::platform_text
