// The decision of the daily usage count and the address it calls.
#include "usage/usage.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>

#include "instant/instant.hpp"
#include "instant/zone.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/numbers.hpp"
#include "uuid/uuid.hpp"

namespace quillex::usage {
namespace {

// Fields run from the largest unit to the smallest, so the defaulted comparison orders days by the
// calendar; moving a field would break expires_by.
struct CountDay {
  std::int64_t year = 0;
  std::int64_t month = 0;
  std::int64_t day = 0;
  auto operator<=>(const CountDay&) const = default;
};

// The month must be 1 to 12, because it indexes the table unchecked. February has 29 days in 2024
// and 2000, but 28 in 1900.
std::int64_t month_length(std::int64_t year, std::int64_t month) {
  static constexpr std::int64_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : lengths[month - 1];
}

// A YYYY-MM-DD text: three pieces between "-", a month 1 to 12 and a day that the month has.
std::optional<CountDay> read_day(std::string_view text) {
  std::vector<std::optional<std::int64_t>> pieces;
  for (const std::string_view piece : platform_text::ns_components(text, "-"))
    pieces.push_back(platform_text::parse_i64(piece));
  if (pieces.size() != 3 || !pieces[0] || !pieces[1] || !pieces[2]) return std::nullopt;
  const CountDay day{*pieces[0], *pieces[1], *pieces[2]};
  // The month is tested before month_length is called, which would otherwise index outside its
  // table.
  if (day.month < 1 || day.month > 12 || day.day < 1 || day.day > month_length(day.year, day.month))
    return std::nullopt;
  return day;
}

// Rounds down where plain division rounds towards zero: -1 over 12 gives -1, not 0. This keeps the
// month remainder in expires_by between 0 and 11 for negative years too.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Frees "_" to be the separator between the parts in url: fr_FR becomes fr/FR.
std::string slashed(std::string part) {
  std::ranges::replace(part, '-', '/');
  std::ranges::replace(part, '_', '/');
  return part;
}

// The whole trimmed piece must be a number that fits 32 bits, else the result is "0": "15" stays
// 15, while "15b" and an empty piece give 0. Leading zeros go, as "07" becomes 7.
std::string system_number(std::string_view piece) {
  std::uint32_t value = 0;
  const std::string_view digits = [&] {
    const auto first = piece.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string_view::npos) return std::string_view();
    return piece.substr(first, piece.find_last_not_of(" \t\n\r\f\v") - first + 1);
  }();
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return "0";
  return std::to_string(value);
}

}  // namespace

bool expires_by(std::string_view since, std::string_view today) {
  const auto drawn = read_day(since);
  const auto now = read_day(today);
  if (!drawn || !now) return true;
  // Month counts this far from year 0 cannot overflow for a year that a day text can hold sensibly; an
  // absurd year saturates rather than wraps.
  if (drawn->year > std::numeric_limits<std::int64_t>::max() / 12 - 2 ||
      drawn->year < std::numeric_limits<std::int64_t>::min() / 12 + 2)
    return true;
  // Months are counted from zero so that the year carries by itself. From 2024-01-31, 24288 + 0 +
  // 13 = 24301, which is year 2025 and month 2; the day 31 is then lowered to 28, so renewal falls
  // on 2025-02-28.
  const std::int64_t months = 12 * drawn->year + (drawn->month - 1) + 13;
  CountDay renewal{floor_div(months, 12), months - 12 * floor_div(months, 12) + 1, 0};
  renewal.day = std::min(drawn->day, month_length(renewal.year, renewal.month));
  // The renewal day itself already counts as expired.
  return *now >= renewal;
}

std::string new_id() {
  std::string id = uuid::new_();
  std::erase(id, '-');
  return id;
}

std::string os_version(std::string_view version) {
  const std::vector<std::string_view> pieces = platform_text::ns_components(version, ".");
  return system_number(pieces[0]) + "." + (pieces.size() > 1 ? system_number(pieces[1]) : "0");
}

// A device linked to an account counts as "account", any other as "local".
std::string offer(const std::vector<std::string>& features) {
  return std::ranges::find(features, "account") != features.end() ? "account" : "local";
}

// With system 15.6.1, no features, locale fr_FR, id "ab" and version 5.0.9, the query is
// "?cache=2_15.6_x86/64_local_ab_fr/FR&v=5.0.9".
std::string url(std::string_view address, const UsageContext& context, std::string_view id) {
  const std::string parts[] = {
      "2",           os_version(context.os_version), "x86_64", offer(context.features), std::string(id),
      context.locale};
  std::string cache;
  for (const std::string& part : parts) {
    if (&part != &parts[0]) cache += '_';
    cache += slashed(part);
  }
  std::string version;
  // Only ASCII letters, digits and dots pass, so the version cannot bring "&" or a space into the
  // query.
  for (const char c : context.app_version)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.') version += c;
  return std::string(address) + "?cache=" + cache + "&v=" + version;
}

std::string today() {
  const auto since_1970 = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 is held at the epoch rather than giving a negative time.
  const std::string now = instant::text(std::max<std::int64_t>(since_1970.count(), 0));
  return zone::Zone::system().day_of_instant(now).value_or(now.substr(0, 10));
}

UsageNext usage_next_on(const UsageMemory& memory, const UsageContext& context, bool enabled,
                        std::string_view address, const std::string& today) {
  // The last counted day survives switching off, so switching off and on again within one day does
  // not count twice.
  if (!enabled) return {{std::nullopt, std::nullopt, memory.sent_day}, std::nullopt};
  if (memory.sent_day == today) return {memory, std::nullopt};
  // The day is marked as counted in the returned memory before any request is made, so the outcome
  // of the request plays no part here.
  UsageMemory kept{memory.id, memory.since, today};
  if (!memory.id || !memory.since || !read_day(*memory.since) || expires_by(*memory.since, today)) {
    kept.id = new_id();
    kept.since = today;
  }
  // Built before the return, since it reads the id out of `kept`, which is then moved from.
  std::string address_now = url(address, context, *kept.id);
  return {std::move(kept), std::move(address_now)};
}

UsageNext usage_next(const UsageMemory& memory, const UsageContext& context, bool enabled,
                     std::string_view address) {
  return usage_next_on(memory, context, enabled, address, today());
}

}  // namespace quillex::usage
