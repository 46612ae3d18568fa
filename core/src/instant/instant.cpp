/*
 * Converts between instant texts, counts of milliseconds and civil dates. The functions text and
 * milliseconds are opposites: both work with whole days and a rest within the day, and leave the
 * calendar to civil_from_days and days_from_civil. Those two count in eras of 400 years, or 146097
 * days, with years that begin on 1 March, so a leap day is the last day of its counted year.
 * Divisions that can meet a negative value round down, which keeps the rest from being negative
 * before 1970.
 */
#include "instant/instant.hpp"

#include <charconv>
#include <chrono>
#include <limits>

#include "platform_text/numbers.hpp"

namespace quillex::instant {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Quotient rounded toward minus infinity, for a positive divisor; never overflows.
template <typename T>
constexpr T floor_div(T a, T b) {
  T q = a / b;
  // C++ division truncates toward zero, so a negative remainder means that the quotient is one too
  // high: for -1 and 86400000 it gives 0 and remainder -1, corrected here to -1.
  if (a % b < 0) --q;
  return q;
}

// The remainder of that division, from 0 to b - 1.
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}

template <typename T>
constexpr T days_from_civil_in(T y, T m, T d) {
  // January and February belong to the counted year before, as its months 10 and 11.
  if (m <= 2) y -= 1;
  const T era = floor_div<T>(y, 400);
  const T yoe = y - 400 * era;
  // The days before each month, counted from March, follow from 153 days in every five months: 1
  // March gives 0 and 1 January gives 1532 / 5 = 306.
  const T doy = floor_div<T>(153 * (m > 2 ? m - 3 : m + 9) + 2, 5) + d - 1;
  const T doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day number of 1970-01-01 counted from 1 March of year 0. That date has y 1969,
  // era 4, yoe 369 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
  return 146097 * era + doe - 719468;
}

// Writes a magnitude with at least `width` digits; returns the end.
char* write_digits(char* out, std::uint64_t magnitude, int width) {
  // Twenty digits hold the largest unsigned 64-bit number, and to_chars writes no terminator.
  char buffer[20];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
  for (int pad = width - static_cast<int>(end - buffer); pad > 0; --pad) *out++ = '0';
  for (const char* c = buffer; c != end; ++c) *out++ = *c;
  return out;
}

// Expects a value from 0 to 99; a larger one would not give a digit in the first place.
char* write_two(char* out, std::int64_t value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

char* write_year(char* out, std::int64_t year) {
  if (year < 0) *out++ = '-';
  // Negated as an unsigned number, because the magnitude of the smallest 64-bit year does not fit
  // the signed type.
  const std::uint64_t magnitude =
      year < 0 ? 0 - static_cast<std::uint64_t>(year) : static_cast<std::uint64_t>(year);
  return write_digits(out, magnitude, 4);
}

// The number written by `count` ASCII digits at `at`, or -1 when one of them is not a digit.
std::int64_t digits(std::string_view text, std::size_t at, std::size_t count) {
  std::int64_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Within this bound the largest product, eras times 146097, stays near 3.7e17 and far inside 64
  // bits.
  constexpr std::int64_t kSafe = 1'000'000'000'000'000;
  if (month >= 1 && month <= 12 && year > -kSafe && year < kSafe && day > -kSafe && day < kSafe) {
    return days_from_civil_in<std::int64_t>(year, month, day);
  }
  // Far from any real date the sums leave the 64-bit range: count wider, then clamp.
  using Wide = __int128;
  const Wide days = days_from_civil_in<Wide>(year, month, day);
  if (days > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (days < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(days);
}

Civil civil_from_days(std::int64_t days) {
  // z = days + 719468 split into whole eras and the rest without ever forming the sum.
  const std::int64_t q = floor_div<std::int64_t>(days, 146097);
  // The remainder is at most 146096, so this sum is at most 865564 whatever the count of days; the
  // eras it holds beyond one go into era below.
  const std::int64_t r = floor_mod(days, 146097) + 719468;
  const std::int64_t era = q + r / 146097;
  const std::int64_t doe = r % 146097;
  // Takes the leap days out before dividing by 365. The last term keeps day 146096, the 29
  // February that ends an era, in year 399 instead of a year 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return Civil{yoe + 400 * era + (m <= 2 ? 1 : 0), m, d};
}

std::string text(std::int64_t milliseconds) {
  // One millisecond before 1970 leaves a rest of 86399999 on day -1, and so reads
  // 1969-12-31T23:59:59.999Z.
  const std::int64_t rest = floor_mod(milliseconds, kMsPerDay);
  const Civil date = civil_from_days(floor_div<std::int64_t>(milliseconds, kMsPerDay));
  char buffer[48];
  char* out = write_year(buffer, date.year);
  *out++ = '-';
  out = write_two(out, date.month);
  *out++ = '-';
  out = write_two(out, date.day);
  *out++ = 'T';
  out = write_two(out, rest / 3'600'000);
  *out++ = ':';
  out = write_two(out, rest / 60'000 % 60);
  *out++ = ':';
  out = write_two(out, rest / 1000 % 60);
  *out++ = '.';
  out = write_digits(out, static_cast<std::uint64_t>(rest % 1000), 3);
  *out++ = 'Z';
  return std::string(buffer, out);
}

std::optional<std::int64_t> milliseconds(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  // Must come before the fixed positions are read, since neither the indexing below nor digits
  // checks bounds.
  if (text.size() != 24) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != '.' || text[23] != 'Z') {
    return std::nullopt;
  }
  const std::int64_t year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2),
                     hours = digits(text, 11, 2), minutes = digits(text, 14, 2),
                     seconds = digits(text, 17, 2), millis = digits(text, 20, 3);
  if (year < 0 || month < 0 || day < 0 || hours < 0 || minutes < 0 || seconds < 0 || millis < 0) {
    return std::nullopt;
  }
  // Year 0 has a single spelling, without the sign, as text writes it.
  if (negative && year == 0) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hours > 23 || minutes > 59 || seconds > 59) {
    return std::nullopt;
  }
  const std::int64_t signed_year = negative ? -year : year;
  const std::int64_t days = days_from_civil(signed_year, month, day);
  // The round trip catches days past the month's end: 2023-02-30 comes back as 2 March and is
  // refused.
  if (civil_from_days(days) != Civil{signed_year, month, day}) return std::nullopt;
  return days * kMsPerDay + hours * 3'600'000 + minutes * 60'000 + seconds * 1000 + millis;
}

std::optional<std::int64_t> of_contract(std::string_view text) {
  if (text.size() != 20 || text[19] != 'Z') return std::nullopt;
  char full[24];
  text.copy(full, 19);
  // Nineteen characters and these five fill the buffer exactly. A text with a leading minus is
  // refused by milliseconds, which finds 23 characters after the sign.
  std::string_view(".000Z").copy(full + 19, 5);
  return milliseconds(std::string_view(full, sizeof full));
}

std::string now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives the text of the epoch itself.
  return text(ms < 0 ? 0 : static_cast<std::int64_t>(ms));
}

std::string day_text(std::int64_t year, std::int64_t month, std::int64_t day) {
  char buffer[24];
  std::string out(buffer, write_year(buffer, year));
  out.push_back('-');
  out += platform_text::padded(month, 2);
  out.push_back('-');
  out += platform_text::padded(day, 2);
  return out;
}

}  // namespace quillex::instant
