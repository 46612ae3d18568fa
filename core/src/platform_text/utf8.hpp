#pragma once

// UTF-8 helpers of platform_text: decoding one scalar, encoding, and the word-wise ASCII test.
//
// Texts are valid UTF-8 by contract. The decoder still never reads past the end of its text:
// a byte that does not start a valid sequence decodes, with length 1, to kRawByteBase + the byte, a value
// above every scalar, which has no Unicode property and which `append_scalar` writes back as that byte.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quillex::platform_text::utf8 {

inline constexpr char32_t kRawByteBase = 0x110000;

struct Decoded {
  char32_t scalar;
  std::uint32_t length;
};

// Decodes the scalar that starts at `at` (at < text.size()).
inline Decoded decode(std::string_view text, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  const std::size_t left = text.size() - at;
  const unsigned b0 = p[0];
  if (b0 < 0x80) return {b0, 1};
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (left >= 2 && (p[1] & 0xC0) == 0x80) return {((b0 & 0x1Fu) << 6) | (p[1] & 0x3Fu), 2};
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      const char32_t c = ((b0 & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return {c, 3};
    }
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left >= 4 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 && (p[3] & 0xC0) == 0x80) {
      const char32_t c =
          ((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
      if (c >= 0x10000 && c <= 0x10FFFF) return {c, 4};
    }
  }
  return {kRawByteBase + b0, 1};
}

// The length of the scalar that starts at `at`.
inline std::uint32_t scalar_length(std::string_view text, std::size_t at) {
  if (static_cast<unsigned char>(text[at]) < 0x80) return 1;
  return decode(text, at).length;
}

// The offset where the scalar that ends at `end` (0 < end) starts.
inline std::size_t previous_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  const std::size_t limit = end >= 4 ? end - 4 : 0;
  while (start > limit && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  // A stray continuation byte, or a sequence that does not decode to the whole span, stands alone.
  if (decode(text, start).length != end - start) return end - 1;
  return start;
}

inline void append_scalar(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    const char bytes[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 2);
  } else if (c < 0x10000) {
    const char bytes[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 3);
  } else if (c < kRawByteBase) {
    const char bytes[4] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                           static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 4);
  } else {
    out.push_back(static_cast<char>(c - kRawByteBase));
  }
}

inline std::string encode(char32_t c) {
  std::string out;
  append_scalar(out, c);
  return out;
}

namespace detail {
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
inline std::uint64_t load64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
inline std::uint32_t load32(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
// The offset of the first high byte of `w`, loaded from `at`, when it has one; else `otherwise`.
inline std::size_t first_high(std::uint64_t w, std::size_t at, std::size_t otherwise) {
  return w ? at + (static_cast<std::size_t>(__builtin_ctzll(w)) >> 3) : otherwise;
}
}  // namespace detail

// The offset of the first non-ASCII byte at or after `from`, or text.size(); eight bytes at a time, in
// 64-byte blocks for long runs. The bytes left after the last eight are read as the eight (or four) that end
// the text, which overlap those already read: the short texts of most cells take no loop over bytes.
inline std::size_t skip_ascii(std::string_view text, std::size_t from) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
  while (i + 64 <= n) {
    std::uint64_t any = 0;
    for (int k = 0; k < 8; ++k) any |= detail::load64(p + i + 8 * k);
    if (any & detail::kHighBits) break;
    i += 64;
  }
  while (i + 8 <= n) {
    const std::uint64_t w = detail::load64(p + i) & detail::kHighBits;
    if (w) return i + (static_cast<std::size_t>(__builtin_ctzll(w)) >> 3);
    i += 8;
  }
  if (i >= n) return i;
  // The word that ends the text begins one to seven bytes before `i`: those bytes are left out.
  if (n >= 8) {
    const std::uint64_t ahead = ~std::uint64_t{0} << (8 * (i - (n - 8)));
    return detail::first_high(detail::load64(p + n - 8) & detail::kHighBits & ahead, n - 8, n);
  }
  if (n - i >= 4) {
    const std::uint32_t high = 0x80808080U;
    if (const std::uint32_t w = detail::load32(p + i) & high) return detail::first_high(w, i, n);
    return detail::first_high(detail::load32(p + n - 4) & high, n - 4, n);
  }
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

// Whether every byte of the text is ASCII.
inline bool is_ascii(std::string_view text) { return skip_ascii(text, 0) == text.size(); }

}  // namespace quillex::platform_text::utf8
