/*
 * Parses the fixed form of an HTTP date into milliseconds since 1970. The value is cut into six
 * words, of which the second to fourth give day, month and year, the fifth is split at its colons
 * and the sixth must be GMT. Numbers go through in_range, which refuses malformed text as well as
 * values out of bounds.
 */
#include "instant/http_date.hpp"

#include <array>
#include <charconv>
#include <vector>

#include "instant/instant.hpp"
#include "platform_text/unicode.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::instant {

namespace {

// A decimal integer of 64 bits with an optional sign; nothing for anything else.
std::optional<std::int64_t> decimal(std::string_view text) {
  // std::from_chars takes a minus sign but no plus, so one plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing must reach the end of the text: "12x" yields 12 but leaves the x, and is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> in_range(std::string_view text, std::int64_t low, std::int64_t high) {
  const auto value = decimal(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// The words of a text between runs of Unicode white space.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto decoded = platform_text::utf8::decode(text, at);
    if (decoded.scalar < platform_text::utf8::kRawByteBase &&
        platform_text::unicode::is_white_space(decoded.scalar)) {
      // Between two adjacent spaces at equals word, so no empty word is stored.
      if (at > word) words.push_back(text.substr(word, at - word));
      word = at + decoded.length;
    }
    at += decoded.length;
  }
  if (text.size() > word) words.push_back(text.substr(word));
  return words;
}

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::optional<std::int64_t> http_date(std::string_view value) {
  const std::vector<std::string_view> words = words_of(value);
  if (words.size() != 6 || words[5] != "GMT") return std::nullopt;
  std::int64_t month = 0;
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (words[2] == kMonths[i]) month = static_cast<std::int64_t>(i) + 1;
  }
  const auto day = in_range(words[1], 1, 31);
  // Four digits, as the fixed form writes a year: a longer one would overflow the count of milliseconds.
  const auto year = in_range(words[3], 0, 9999);
  if (month == 0 || !day || !year) return std::nullopt;
  std::array<std::int64_t, 3> time{};
  std::string_view clock = words[4];
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t colon = clock.find(':');
    // Demands a colon after the first two parts and none after the third: "08:49" and
    // "08:49:37:00" both fail.
    if ((colon == std::string_view::npos) != (i == 2)) return std::nullopt;
    const auto part = in_range(clock.substr(0, colon), 0, i == 0 ? 23 : i == 1 ? 59 : 60);
    if (!part) return std::nullopt;
    time[i] = *part;
    if (colon != std::string_view::npos) clock.remove_prefix(colon + 1);
  }
  const std::int64_t days = days_from_civil(*year, month, *day);
  // For 06 Nov 1994 08:49:37, days is 9075, which makes 13,068,529 whole minutes and a result of
  // 784,111,777,000. A second of 60 simply runs on into the next minute.
  return ((days * 24 + time[0]) * 60 + time[1]) * 60000 + time[2] * 1000;
}

}  // namespace quillex::instant
