#pragma once

// The dates of HTTP headers, as the account service's `Date` tells its clock to both sides.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillex::instant {

// The milliseconds since 1970 of an HTTP date of the fixed form ("Sun, 06 Nov 1994 08:49:37 GMT"); nothing
// for any other form. The weekday is not checked, and a day past the month's end runs on into the next.
std::optional<std::int64_t> http_date(std::string_view value);

}  // namespace quillex::instant
