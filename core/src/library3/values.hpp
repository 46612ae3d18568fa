#pragma once

// What a Delicious Library 3 library stores, turned into the values of fields: the plain text of a synopsis
// kept as HTML, the day of a Core Data date, a price typed as text, the entries of a list. Pure functions,
// apart from `day` without an offset, which asks the system's local time zone.
//
//   plain_text("<p>One</p><p>Two &amp; three</p>")   // "One\nTwo & three"
//   day(0, 0.0)                                      // "2001-01-01"
//   price("12,50 €")                                 // 12.5

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::import::delicious::values {

// Core Data counts its dates in seconds from 2001-01-01 00:00:00 UTC, this many seconds after 1970.
inline constexpr double reference_date = 978'307'200.0;

// The text shown for HTML (or plain text): line breaks, block ends and list items become lines, other tags
// go, common character references are decoded, blank runs shrink; possibly empty.
std::string plain_text(std::string_view html);

// The day ("YYYY-MM-DD", astronomical years, Julian calendar before 1582-10-15) of a Core Data date at a
// fixed offset east of UTC, or in the system's zone without one.
std::string day(std::optional<std::int64_t> offset, double seconds);

// The number of a price written with any currency sign and either decimal separator; nothing when it is
// ambiguous or holds no digit.
std::optional<double> price(std::string_view text);

// The lines of a text, trimmed, without empty lines and without repeats (canonical equivalence).
std::vector<std::string> elements(std::string_view text);

}  // namespace quillex::import::delicious::values
