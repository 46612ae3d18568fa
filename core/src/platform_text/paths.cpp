/*
 * Cuts "/"-separated paths into views and turns raw bytes into UTF-8 strings. Apart from the URL
 * variant, the path functions trim trailing slashes first, and deleting an extension relies on the
 * same test that finds one. The strict text functions give up at the first bad byte, while the
 * lossy one substitutes and goes on. Returned views point into the caller's buffer, which must
 * outlive them.
 */
#include "platform_text/paths.hpp"

#include <cstdint>

#include "platform_text/utf8.hpp"

namespace quillex::platform_text {

namespace {

std::string_view without_trailing_slashes(std::string_view path) {
  const auto last = path.find_last_not_of('/');
  // "a/b//" has its last other byte at 2, so three bytes remain: "a/b".
  return last == std::string_view::npos ? path.substr(0, 0) : path.substr(0, last + 1);
}

// Writes at most three bytes, so `scalar` must be below 0x10000; the largest value passed here is
// 0x2122. For example, 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

// Windows-1252 from 0x80 to 0x9F; 0 marks the five undefined bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0 when it is not one.
std::size_t utf8_sequence(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  // Read without a size check: `bytes` must not be empty, which the loop in utf8_text ensures.
  const std::uint8_t lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  // Leads 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // The size is tested first, so a sequence cut short by the end of the text gives 0 without
  // reading past it.
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string_view last_path_component(std::string_view path) {
  const std::string_view trimmed = without_trailing_slashes(path);
  // "///" gives "/", and an empty path gives an empty view, because substr clips the count.
  if (trimmed.empty()) return path.substr(0, 1);
  const auto slash = trimmed.rfind('/');
  return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string_view path_extension(std::string_view path) {
  const std::string_view component = last_path_component(path);
  const auto dot = component.rfind('.');
  // ".profile" has no extension, while "a.tar.gz" has "gz".
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view extension = component.substr(dot + 1);
  if (extension.find(' ') != std::string_view::npos) return {};
  return extension;
}

std::string deleting_path_extension(std::string_view path) {
  const std::string_view trimmed = without_trailing_slashes(path);
  const std::string_view extension = path_extension(trimmed);
  if (extension.empty()) return std::string(path);
  // "a/b.txt/" is trimmed to seven bytes; less three for "txt" and one for the dot, "a/b" is left.
  return std::string(trimmed.substr(0, trimmed.size() - extension.size() - 1));
}

std::string url_deleting_path_extension(std::string_view text) {
  // Slashes have no meaning here: the last dot of the whole text counts.
  const auto dot = text.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size()) return std::string(text);
  return std::string(text.substr(0, dot));
}

std::optional<std::string> cp1252_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x80 && byte <= 0x9F) {
      const char16_t scalar = kCp1252High[byte - 0x80];
      if (scalar == 0) return std::nullopt;
      append_utf8(text, scalar);
    } else {
      // Outside that range a byte is its own scalar: 0xE9 is U+00E9, written as C3 A9.
      append_utf8(text, byte);
    }
  }
  return text;
}

std::optional<std::string> utf8_text(std::string_view bytes) {
  // Only one mark is removed; a second one stays in the text as U+FEFF.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = utf8_sequence(bytes.substr(i));
    if (length == 0) return std::nullopt;
    i += length;
  }
  return std::string(bytes);
}

std::string utf8_lossy_text(std::string_view bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto decoded = utf8::decode(bytes, at);
    // A bad byte decodes with length 1, so the loop still advances and each such byte gets its own
    // U+FFFD: a trailing E2 82 yields two.
    if (decoded.scalar >= utf8::kRawByteBase) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(at, decoded.length));
    }
    at += decoded.length;
  }
  return out;
}

}  // namespace quillex::platform_text
