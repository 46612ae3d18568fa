#pragma once

// The requests of the account service as the core's client builds them, carried by the application's
// transport, and what the core reads of their answers: headers by name, and the service's `Date`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "instant/http_date.hpp"
#include "services/cloud_error.hpp"
#include "services/services.hpp"

namespace quillex::journal::cloud {

using HttpRequest = boundary::CloudRequest;
using HttpResponse = boundary::CloudResponse;
using HttpHeader = boundary::CloudHeader;
using Transport = boundary::CloudTransport;

// The value of the first header of that name, by the one rule of the service's answers.
using boundary::header;

// The service's `Date`.
using instant::http_date;

}  // namespace quillex::journal::cloud
