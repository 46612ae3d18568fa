#include "Quillex5/model/window/day_watch.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quillex::app {

void DayWatch::start(std::string day) {
  seen_ = std::move(day);
  set_next_look();
}

void DayWatch::stop() {
  next_.cancel();
  seen_.reset();
}

void DayWatch::look() {
  if (!seen_) return;
  set_next_look();
  std::string day = today_key(context_.scheduling.clock->now());
  if (day == *seen_) return;
  seen_ = std::move(day);
  turned_();
}

void DayWatch::set_next_look() {
  next_.cancel();
  // A timer does not count the time the computer slept, and the clock may be stepped while it waits: the
  // next look is never more than an hour away, whatever midnight says.
  constexpr std::int64_t hour = 3'600'000;
  const std::int64_t now = context_.scheduling.clock->now();
  const std::int64_t wait = std::clamp<std::int64_t>(next_local_midnight(now) - now, 1, hour);
  next_ = context_.after(Milliseconds(wait), [this] { look(); });
}

}  // namespace quillex::app
