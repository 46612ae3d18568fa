/*
 * Converts between decimal text and numbers without regard to the locale. The two parsers return
 * nothing for text they refuse, while the two formatters call fatal on arguments outside their
 * range. parse_double checks the whole grammar before it converts, and shortest_digits reads the
 * exponent it has just printed back through parse_i64.
 */
#include "platform_text/numbers.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "foundation/fatal.hpp"

namespace quillex::platform_text {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks the grammar in one pass; the conversion only runs on a text that passed.
bool is_decimal_number(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t whole = 0;
  while (i < n && is_digit(text[i])) ++i, ++whole;
  std::size_t fraction = 0;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && is_digit(text[i])) ++i, ++fraction;
  }
  // One side of the point may be empty, so "5." and ".5" pass but "." does not.
  if (whole == 0 && fraction == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < n && is_digit(text[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == n;
}

// The power of ten of the first significant digit of a number that passed the grammar (saturating).
std::int64_t decimal_exponent(std::string_view body) {
  const auto e = body.find_first_of("eE");
  const std::string_view mantissa = body.substr(0, e);
  std::int64_t position = 0;  // digits before the point, counted from the first significant one
  bool seen_point = false, seen_significant = false;
  std::int64_t leading_fraction_zeros = 0;
  for (char c : mantissa) {
    if (c == '.') {
      seen_point = true;
    } else if (!seen_significant && c == '0') {
      if (seen_point) ++leading_fraction_zeros;
    } else {
      seen_significant = true;
      if (!seen_point) ++position;
    }
  }
  std::int64_t first = position > 0 ? position - 1 : -(leading_fraction_zeros + 1);
  std::int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = body.substr(e + 1);
    const bool minus = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    for (char c : digits) {
      // The cap keeps the multiplication from overflowing however many exponent digits are given.
      exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
    }
    if (minus) exponent = -exponent;
  }
  return first + exponent;
}

}  // namespace

std::optional<double> parse_double(std::string_view text) {
  if (!is_decimal_number(text)) return std::nullopt;
  const bool negative = text.front() == '-';
  // from_chars takes no leading plus, so either sign is cut off here and a minus is applied at the
  // end. front() is valid because the grammar refuses an empty text.
  std::string_view body = (text.front() == '+' || text.front() == '-') ? text.substr(1) : text;
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports underflow and overflow alike; the decimal exponent of the first significant
    // digit tells them apart: a tiny value reads as zero of its sign, a huge one is refused.
    return decimal_exponent(body) < 0 ? std::optional<double>(negative ? -0.0 : 0.0) : std::nullopt;
  }
  if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(value)) return std::nullopt;
  // Negating a zero keeps its sign, so "-0" reads as -0.0.
  return negative ? -value : value;
}

std::optional<std::int64_t> parse_i64(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  // Refuses both an empty text and a sign alone.
  if (i == text.size()) return std::nullopt;
  std::uint64_t magnitude = 0;
  // This is 2^63, the magnitude of INT64_MIN, one more than a positive result may have.
  constexpr std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX) + 1;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
    // Tested before multiplying, so magnitude never exceeds limit. With 922337203685477580 read so
    // far, a last digit 8 passes and reaches limit exactly, while 9 lowers the quotient to
    // 922337203685477579 and is refused.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  // A magnitude of 2^63 does not fit a signed value before it is negated, so INT64_MIN is returned
  // directly.
  if (negative) return magnitude == limit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  if (magnitude == limit) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

ShortestDigits shortest_digits(double value) {
  if (!std::isfinite(value)) fatal("shortest digits of a number that is not finite");
  value = std::fabs(value);
  if (value == 0) return {"0", 0};
  // std::to_chars in scientific form gives the shortest round-tripping digits, nearest to the value.
  std::array<char, 64> buffer{};
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  if (ec != std::errc()) fatal("shortest digits could not be written");
  const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const auto e = text.find('e');
  ShortestDigits result;
  // Dropping the point leaves the bare digits: 1500 is written as 1.5e+03 and becomes digits "15"
  // with exponent 3.
  for (char c : text.substr(0, e)) {
    if (c != '.') result.digits.push_back(c);
  }
  while (result.digits.size() > 1 && result.digits.back() == '0') result.digits.pop_back();
  // The exponent carries a sign and may have leading zeros, as in "+03", and parse_i64 accepts
  // both.
  const auto exponent = parse_i64(text.substr(e + 1));
  if (!exponent) fatal("shortest digits without a whole exponent");
  result.exponent = *exponent;
  return result;
}

std::string padded(std::int64_t value, std::size_t width) {
  if (width > 65535) fatal("a padding width beyond 65535");
  std::array<char, 24> buffer{};
  // Subtracting in unsigned arithmetic gives 2^63 for INT64_MIN, where negating the signed value
  // would overflow.
  const std::uint64_t magnitude = value < 0
                                      ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude);
  (void)ec;
  const std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  // The minus sign takes one place of the width, so -5 at width 3 gives "-05". Width 0 is handled
  // apart because width - 1 would wrap to a huge padding.
  const std::size_t digit_width = value < 0 ? (width == 0 ? 0 : width - 1) : width;
  std::string result;
  if (value < 0) result.push_back('-');
  // A number wider than the width is written in full: 1234 at width 2 stays "1234". The comparison
  // also keeps the unsigned difference from wrapping.
  if (digits.size() < digit_width) result.append(digit_width - digits.size(), '0');
  result.append(digits);
  return result;
}

}  // namespace quillex::platform_text
