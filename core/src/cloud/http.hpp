#pragma once

// The requests of the account service as the core's client builds them, carried by the application's
// transport, and what the core reads of their answers: headers by name, and the service's `Date`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "services/cloud_error.hpp"
#include "services/services.hpp"

namespace quillex::journal::cloud {

using HttpRequest = boundary::CloudRequest;
using HttpResponse = boundary::CloudResponse;
using HttpHeader = boundary::CloudHeader;
using Transport = boundary::CloudTransport;

// The value of the first header of that name, by the one rule of the service's answers.
using boundary::header;

// The milliseconds since 1970 of an HTTP date of the fixed form ("Sun, 06 Nov 1994 08:49:37 GMT"); nothing
// for any other form. The weekday is not checked, and a day past the month's end runs on into the next.
std::optional<std::int64_t> http_date(std::string_view value);

}  // namespace quillex::journal::cloud
