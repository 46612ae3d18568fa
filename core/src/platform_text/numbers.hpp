#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillex::platform_text {

// Reads a decimal number: optional sign, digits with an optional fraction (or a fraction alone), optional
// exponent, ASCII only and nothing else. Rounds correctly; an overflow gives nothing, an underflow zero.
std::optional<double> parse_double(std::string_view text);

// Reads a whole number: optional sign, then ASCII digits only; nothing outside the signed 64-bit range.
std::optional<std::int64_t> parse_i64(std::string_view text);
inline std::optional<std::int64_t> parse_int(std::string_view text) { return parse_i64(text); }

// The value of an ASCII hexadecimal digit of either case; nothing for any other byte.
constexpr std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// The shortest digits d1…dk that read back to |value|, and the decimal exponent of d1.
struct ShortestDigits {
  std::string digits;
  std::int64_t exponent = 0;
};
ShortestDigits shortest_digits(double value);

// The value in decimal digits, a minus sign before a negative one.
template <std::integral T>
std::string decimal(T value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// The value in decimal, left-padded with zeros to the width; a minus sign counts in the width.
std::string padded(std::int64_t value, std::size_t width);

}  // namespace quillex::platform_text
