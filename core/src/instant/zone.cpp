/*
 * Finds offsets from UTC and converts between local civil time and instants, for a fixed offset or
 * the system's zone. The system's offset is derived: the fields from localtime_r are counted as if
 * they were UTC, and the instant is subtracted. A conversion from local time needs the offset
 * before it knows the instant, so instant_ms asks the system twice.
 */
#include "instant/zone.hpp"

#include <time.h>

#include <limits>

#include "instant/instant.hpp"

namespace quillex::zone {

namespace {

using Wide = __int128;

std::int64_t clamped(Wide value) {
  if (value > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (value < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// The system zone's offset at t, or nothing when the system cannot convert t to local time.
std::optional<std::int64_t> system_offset(std::int64_t t) {
  const time_t when = static_cast<time_t>(t);
  // A time_t too narrow for t would name another instant, so that counts as not convertible.
  if (static_cast<std::int64_t>(when) != t) return std::nullopt;
  struct tm local {};
  if (localtime_r(&when, &local) == nullptr) return std::nullopt;
  const std::int64_t days = instant::days_from_civil(std::int64_t{local.tm_year} + 1900,
                                                     std::int64_t{local.tm_mon} + 1, local.tm_mday);
  const Wide count = Wide{days} * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return clamped(count - t);
}

}  // namespace

std::int64_t Zone::offset(std::int64_t seconds) const {
  if (fixed_) return *fixed_;
  return system_offset(seconds).value_or(0);
}

std::int64_t Zone::instant_ms(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hours,
                              std::int64_t minutes, std::int64_t seconds) const {
  const std::int64_t local = clamped(Wide{instant::days_from_civil(year, month, day)} * 86400 +
                                     Wide{hours} * 3600 + Wide{minutes} * 60 + Wide{seconds});
  if (fixed_) return clamped((Wide{local} - *fixed_) * 1000);
  // The local time stands in for the instant at first, which can land beyond a change. If the
  // offset goes from 3600 to 7200 at 01:00 UTC, local 01:30 first finds 7200; asked again at 23:30
  // UTC, it finds 3600, and the result is 00:30 UTC.
  const std::int64_t first = system_offset(local).value_or(0);
  const auto second = system_offset(clamped(Wide{local} - first));
  if (!second) return clamped(Wide{local} * 1000);
  return clamped((Wide{local} - *second) * 1000);
}

std::optional<std::string> Zone::day_of_instant(std::string_view instant) const {
  const auto ms = instant::milliseconds(instant);
  if (!ms) return std::nullopt;
  std::int64_t s = *ms / 1000;
  // Rounds down before 1970: -1 millisecond lies in second -1, not 0.
  if (*ms % 1000 < 0) --s;
  const Wide local = Wide{s} + offset(s);
  Wide day = local / 86400;
  if (local % 86400 < 0) --day;
  const instant::Civil date = instant::civil_from_days(static_cast<std::int64_t>(day));
  return instant::day_text(date.year, date.month, date.day);
}

}  // namespace quillex::zone
