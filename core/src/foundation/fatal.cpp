#include "foundation/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace quillex {

void fatal(std::string_view message) {
  std::fprintf(stderr, "quillex core stopped: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace quillex
