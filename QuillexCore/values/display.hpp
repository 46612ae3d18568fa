#pragma once

// The one text shown for a JSON value on every screen. It is the core's display text except for numbers
// that are not whole or reach 10^15: those show the platform's shortest text of the double that reads
// back as the same double ("2.5", "1e+15"), not sixteen digits or more.
//
//   std::string shown = Display::text(JSONValue(1e15));   // "1e+15"

#include <string>

#include "QuillexCore/values/json_value.hpp"

namespace quillex::core_services::Display {

std::string text(const JSONValue& value);

}  // namespace quillex::core_services::Display
