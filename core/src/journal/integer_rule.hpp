#pragma once

#include <cstdint>
#include <optional>

#include "json/reader.hpp"

namespace quillex::journal {

// A whole JSON number of magnitude below 9.2 × 10^18, as the account service's integers are read; nothing
// for anything else, null and absence included.
std::optional<std::int64_t> integer_of(const json::Read* value);

}  // namespace quillex::journal
