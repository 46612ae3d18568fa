/*
 * Counts the processors of the affinity mask on Linux, and the hardware's elsewhere or when the
 * mask cannot be read.
 */
#include "foundation/processors.hpp"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quillex::foundation {

std::size_t processors() {
  static const std::size_t count = [] {
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
      return std::max<std::size_t>(1, static_cast<std::size_t>(CPU_COUNT(&allowed)));
#endif
    // hardware_concurrency may answer 0 when it cannot tell, hence the floor of one.
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
  }();
  return count;
}

}  // namespace quillex::foundation
