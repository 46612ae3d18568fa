#pragma once

// The motion of the statistics pane, on the window's clock: a spring of a response and a damping; a figure
// that counts up from zero when it first shows and rolls from the old value to a new one; bars that grow
// from nothing when they first show and stretch or shrink to new counts. Calm (the system's reduced motion,
// or a still picture) lands every change at once.
//
//   RollingValue figure;
//   figure.go(report.owned, clock.now(), kFigureRoll, calm);   // each time the pane draws
//   draw(format_count(std::llround(figure.at(clock.now()))));
//   if (figure.moving(clock.now())) draw_again_soon();
//
// Plain values over instants in milliseconds; main thread.

#include <cstdint>
#include <vector>

namespace quillex::app {

struct Spring {
  // Seconds for one swing, and 1 for no bounce.
  double response = 0.5;
  double damping = 1.0;

  // The share of the way travelled `elapsed` milliseconds after the start: 0 at the start, exactly 1 once
  // settled, and 1 for a start not yet come.
  double progress(double elapsed) const;
  // Milliseconds until the motion is within a thousandth of its end.
  double settle() const;
};

inline constexpr Spring kFigureRoll{0.9, 1.0};
inline constexpr Spring kBarsGrow{0.7, 0.85};
inline constexpr Spring kBarsChange{0.6, 0.9};

// A number moving to a target along a spring.
class RollingValue {
 public:
  explicit RollingValue(double start = 0) : from_(start), to_(start) {}

  // Moves to `target` from the value shown at `now`; nothing for the target already set; at once when calm.
  void go(double target, std::int64_t now, Spring spring, bool calm);
  double at(std::int64_t now) const;
  bool moving(std::int64_t now) const;
  double target() const { return to_; }

 private:
  double from_;
  double to_;
  std::int64_t start_ = 0;
  Spring spring_;
  bool calm_ = true;
};

// The lengths of a list of bars, each a share of the bar area (0 to 1).
class BarLengths {
 public:
  // The shares wanted: the first call grows the bars from nothing, a later change of the shares moves them
  // from where they are; at once when calm.
  void follow(const std::vector<double>& shares, std::int64_t now, bool calm);
  std::vector<double> at(std::int64_t now) const;
  bool moving(std::int64_t now) const;

 private:
  std::vector<RollingValue> bars_;
  std::vector<double> shares_;
  bool shown_ = false;
};

}  // namespace quillex::app
