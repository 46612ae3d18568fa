#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Instant texts (YYYY-MM-DDTHH:MM:SS.mmmZ, UTC) and milliseconds since 1970-01-01T00:00:00.000Z, on the
// proleptic Gregorian calendar without leap seconds.
namespace quillex::instant {

struct Civil {
  std::int64_t year = 1970;
  std::int64_t month = 1;
  std::int64_t day = 1;
  friend bool operator==(const Civil&, const Civil&) = default;
};

// The instant text of a count of milliseconds: 24 characters for the years 0 to 9999, a leading "-" before
// a negative year, every digit of a year of 10000 or more. Any count has a text.
std::string text(std::int64_t milliseconds);

// The milliseconds of an instant text of the years -9999 to 9999, or nothing when the text is not one.
std::optional<std::int64_t> milliseconds(std::string_view text);

// The milliseconds of a contract instant (YYYY-MM-DDTHH:MM:SSZ), or nothing.
std::optional<std::int64_t> of_contract(std::string_view text);

// The instant text of the present moment.
std::string now();

// YYYY-MM-DD, with "-" before the magnitude of a negative year.
std::string day_text(std::int64_t year, std::int64_t month, std::int64_t day);

// Days since 1970-01-01 (negative before) of a civil date, month 1 to 12 and day 1 to 31. Other months and
// days give some count without fault; a count beyond the 64-bit range is clamped to it.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

// The civil date of a count of days since 1970-01-01.
Civil civil_from_days(std::int64_t days);

}  // namespace quillex::instant
