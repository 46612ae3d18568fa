/*
 * Ends the process or throws, depending on a counter each thread has for itself, so a
 * StopsAsFailure on one thread leaves the others unaffected.
 */
#include "foundation/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace quillex {

namespace {

thread_local int stops_as_failure = 0;

}  // namespace

void fatal(std::string_view message) {
  std::fprintf(stderr, "quillex core stopped: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  if (stops_as_failure > 0) throw Stopped(std::string(message));
  std::abort();
}

StopsAsFailure::StopsAsFailure() { ++stops_as_failure; }

StopsAsFailure::~StopsAsFailure() { --stops_as_failure; }

void ThreadStops::keep(std::string text) noexcept {
  std::lock_guard lock(mutex_);
  if (!first_) first_ = std::move(text);
}

void ThreadStops::raise() const {
  std::unique_lock lock(mutex_);
  if (!first_) return;
  // Copied under the lock, which is released before fatal throws or aborts.
  const std::string text = *first_;
  lock.unlock();
  fatal(text);
}

}  // namespace quillex
