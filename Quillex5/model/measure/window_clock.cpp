// The main thread's clock of stalls.
#include "Quillex5/model/measure/window_clock.hpp"

namespace quillex::app::measure {

WindowClock::WindowClock(Scheduling scheduling)
    : scheduling_(std::move(scheduling)), last_(scheduling_.clock->now()) {
  plan();
}

// The pending tick captures a bare `this`, so it must be cancelled before the members go.
WindowClock::~WindowClock() { next_.cancel(); }

void WindowClock::plan() {
  next_ = scheduling_.main->after(kTick, [this] {
    const std::int64_t now = scheduling_.clock->now();
    gaps_.push_back(now - last_);
    last_ = now;
    // Re-arming after the note keeps one tick pending, so one long stall leaves one long gap.
    plan();
  });
}

std::vector<std::int64_t> WindowClock::stop() {
  next_.cancel();
  return std::move(gaps_);
}

}  // namespace quillex::app::measure
