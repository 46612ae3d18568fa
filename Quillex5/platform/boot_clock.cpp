/*
 * Reads the kernel's boot-time clock and folds its seconds and nanoseconds into whole
 * milliseconds.
 */
#include "Quillex5/platform/boot_clock.hpp"

#include <time.h>

namespace quillex::app {

std::int64_t BootClock::now() const {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000 + now.tv_nsec / 1'000'000;
}

}  // namespace quillex::app
