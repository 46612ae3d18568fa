#include "platform_text/characters.hpp"

#include <string>

#include "foundation/fatal.hpp"
#include "platform_text/unicode.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::platform_text {

namespace {

bool is_regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

[[noreturn]] void slicing_fault(std::size_t offset, std::size_t size) {
  fatal("platform_text: a slicing fault: offset " + std::to_string(offset) +
        " is not a scalar boundary of a text of " + std::to_string(size) + " bytes");
}

// Whether `at` lies inside a scalar (after its first byte).
bool inside_scalar(std::string_view text, std::size_t at) {
  if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return false;
  const std::size_t limit = at >= 3 ? at - 3 : 0;
  for (std::size_t lead = at; lead-- > limit;) {
    if ((static_cast<unsigned char>(text[lead]) & 0xC0) != 0x80)
      return lead + utf8::decode(text, lead).length > at;
  }
  return false;
}

// The offset after the first n characters (text.size() when it has fewer).
std::size_t skip_characters(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t k = 0; k < n && pos < text.size(); ++k) pos = character_end(text, pos);
  return pos;
}

}  // namespace

std::size_t character_end(std::string_view text, std::size_t start) {
  const std::size_t n = text.size();
  if (start >= n) {
    if (start == n) return start;
    slicing_fault(start, n);
  }
  const auto b = static_cast<unsigned char>(text[start]);
  std::size_t end;
  if (b < 0x80) {
    if (b == '\n') return start + 1;
    if (b == '\r') return start + 1 < n && text[start + 1] == '\n' ? start + 2 : start + 1;
    end = start + 1;
  } else {
    if (inside_scalar(text, start)) slicing_fault(start, n);
    const auto d = utf8::decode(text, start);
    end = start + d.length;
    if (is_regional_indicator(d.scalar) && end < n) {
      const auto next = utf8::decode(text, end);
      if (is_regional_indicator(next.scalar)) end += next.length;
    }
  }
  while (end < n && static_cast<unsigned char>(text[end]) >= 0x80) {
    const auto next = utf8::decode(text, end);
    if (!unicode::is_attaching(next.scalar)) break;
    end += next.length;
  }
  return end;
}

std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = character_end(text, pos);
    out.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

std::size_t count(std::string_view text) {
  if (utf8::is_ascii(text)) {
    std::size_t pairs = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2))
      ++pairs;
    return text.size() - pairs;
  }
  std::size_t k = 0;
  for (std::size_t pos = 0; pos < text.size(); ++k) pos = character_end(text, pos);
  return k;
}

std::string_view prefix(std::string_view text, std::size_t n) {
  return text.substr(0, skip_characters(text, n));
}

std::string_view drop_first(std::string_view text, std::size_t n) {
  return text.substr(skip_characters(text, n));
}

std::string_view suffix(std::string_view text, std::size_t n) {
  if (n == 0) return text.substr(text.size());
  const std::size_t total = count(text);
  if (total <= n) return text;
  return text.substr(skip_characters(text, total - n));
}

std::string_view drop_last(std::string_view text, std::size_t n) {
  if (n == 0) return text;
  const std::size_t total = count(text);
  if (total <= n) return text.substr(0, 0);
  return text.substr(0, skip_characters(text, total - n));
}

bool equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (utf8::is_ascii(a) && utf8::is_ascii(b)) return false;
  return canonical_form(a).view() == canonical_form(b).view();
}

std::strong_ordering compare(std::string_view a, std::string_view b) {
  // string_view compares as unsigned bytes, which for UTF-8 is the order of the scalars.
  if (utf8::is_ascii(a) && utf8::is_ascii(b)) return a <=> b;
  return canonical_form(a).view() <=> canonical_form(b).view();
}

bool less(std::string_view a, std::string_view b) { return compare(a, b) < 0; }

bool has_prefix(std::string_view text, std::string_view prefix) {
  if (prefix.empty()) return true;
  // Two ASCII texts: with the prefix not ending in CR, every character boundary of the prefix is one of the
  // text too, so bytes decide. Only the text's first prefix.size() + 1 bytes matter for that.
  if (prefix.back() != '\r' && utf8::is_ascii(prefix) && utf8::is_ascii(text.substr(0, prefix.size() + 1))) {
    return text.starts_with(prefix);
  }
  std::size_t p = 0;
  std::size_t t = 0;
  while (p < prefix.size()) {
    if (t >= text.size()) return false;
    const std::size_t p_end = character_end(prefix, p);
    const std::size_t t_end = character_end(text, t);
    if (!equal(prefix.substr(p, p_end - p), text.substr(t, t_end - t))) return false;
    p = p_end;
    t = t_end;
  }
  return true;
}

bool has_suffix(std::string_view text, std::string_view suffix) {
  if (suffix.empty()) return true;
  // Two ASCII texts: with the suffix not beginning with LF, the suffix's start is a character boundary of
  // the text whenever the bytes match; only the text's last suffix.size() + 1 bytes matter for that.
  const std::size_t tail = text.size() > suffix.size() ? text.size() - suffix.size() - 1 : 0;
  if (suffix.front() != '\n' && utf8::is_ascii(suffix) && utf8::is_ascii(text.substr(tail))) {
    return text.ends_with(suffix);
  }
  const auto text_characters = characters(text);
  const auto suffix_characters = characters(suffix);
  if (suffix_characters.size() > text_characters.size()) return false;
  const std::size_t offset = text_characters.size() - suffix_characters.size();
  for (std::size_t i = suffix_characters.size(); i-- > 0;) {
    if (!equal(suffix_characters[i], text_characters[offset + i])) return false;
  }
  return true;
}

}  // namespace quillex::platform_text
