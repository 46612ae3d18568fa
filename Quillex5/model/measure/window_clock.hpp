#pragma once

// A tick every 5 ms on the main queue that notes, tick by tick, how long the main thread kept it waiting:
// a gap near 5 means the thread was free, a gap of N that it was held for about N − 5 ms. The gaps are
// read on the injected clock, so a test drives it on virtual time. Main thread only.
//
//   WindowClock clock(model.context().scheduling);
//   ... press keys, pause ...
//   const std::vector<std::int64_t> gaps = clock.stop();

#include <cstdint>
#include <memory>
#include <vector>

#include "Quillex5/model/scheduling.hpp"

namespace quillex::app::measure {

class WindowClock {
 public:
  static constexpr Milliseconds kTick{5};

  explicit WindowClock(Scheduling scheduling);
  ~WindowClock();
  WindowClock(const WindowClock&) = delete;
  WindowClock& operator=(const WindowClock&) = delete;

  // Ends the ticking and gives the gaps in whole milliseconds, in the order they came; none added after.
  std::vector<std::int64_t> stop();

 private:
  void plan();

  Scheduling scheduling_;
  std::int64_t last_;
  std::vector<std::int64_t> gaps_;
  Delayed next_;
};

}  // namespace quillex::app::measure
