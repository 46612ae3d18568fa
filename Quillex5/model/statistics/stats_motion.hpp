#pragma once

// The motion of the statistics pane, on the window's clock (model/motion.hpp): a figure that counts up from
// zero when it first shows and rolls from the old value to a new one; bars that grow from nothing when they
// first show and stretch or shrink to new counts. Calm (the system's reduced motion, or a still picture)
// lands every change at once.
//
//   MovingValue figure;
//   figure.go(report.owned, clock.now(), kFigureRoll, calm);   // each time the pane draws
//   draw(format_count(std::llround(figure.at(clock.now()))));
//   if (figure.moving(clock.now())) draw_again_soon();
//
// Plain values over instants in milliseconds; main thread.

#include <cstdint>
#include <vector>

#include "Quillex5/model/motion.hpp"

namespace quillex::app {

inline constexpr Spring kFigureRoll{0.9, 1.0};
inline constexpr Spring kBarsGrow{0.7, 0.85};
inline constexpr Spring kBarsChange{0.6, 0.9};

// The lengths of a list of bars, each a share of the bar area (0 to 1).
class BarLengths {
 public:
  // The shares wanted: the first call grows the bars from nothing, a later change of the shares moves them
  // from where they are; at once when calm.
  void follow(const std::vector<double>& shares, std::int64_t now, bool calm);
  std::vector<double> at(std::int64_t now) const;
  bool moving(std::int64_t now) const;

 private:
  std::vector<MovingValue> bars_;
  std::vector<double> shares_;
  bool shown_ = false;
};

}  // namespace quillex::app
