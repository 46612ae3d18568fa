#pragma once

#include <string_view>

namespace quillex {

// Stops the core on a broken precondition of its own code (never on user data).
[[noreturn]] void fatal(std::string_view message);

}  // namespace quillex
