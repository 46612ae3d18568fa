#pragma once

#include <string_view>

namespace quillex {

// The version of the core: "0.1.0".
std::string_view core_version();

}  // namespace quillex
