#pragma once

// Motion shared by every screen: a spring and an ease-out, each a pure function of the time elapsed on the
// window's clock, and a number that moves to its targets along one of them. Calm (the desktop's reduced
// motion, or a still picture) lands every change at once.
//
//   MovingValue level;
//   level.go(1, clock.now(), EaseOut{0.12}, calm);   // the pointer entered
//   paint(level.at(clock.now()));
//   if (level.moving(clock.now())) draw_again_next_frame();
//
// Plain values over instants in milliseconds; main thread.

#include <cstdint>
#include <variant>

namespace quillex::app {

struct Spring {
  // Seconds for one swing, and 1 for no bounce.
  double response = 0.5;
  double damping = 1.0;

  // The share of the way travelled `elapsed` milliseconds after the start: 0 at the start, exactly 1 once
  // settled, and 1 for a start not yet come.
  double progress(double elapsed) const;
  // The same before it settles, without working out when that is: for a caller that knows `settle()`.
  double travelled(double elapsed) const;
  // Milliseconds until the motion is within a thousandth of its end.
  double settle() const;
};

// A cubic ease-out over a fixed time: fast at first, slowing to a stop.
struct EaseOut {
  double seconds = 0.25;

  // The share of the way travelled: 0 at the start, 1 from the end on, and 1 for a start not yet come.
  double progress(double elapsed) const;
  double settle() const { return seconds * 1000; }
};

using Curve = std::variant<Spring, EaseOut>;

double progress(const Curve& curve, double elapsed);
double settle(const Curve& curve);

// A number moving to a target along a curve.
class MovingValue {
 public:
  explicit MovingValue(double start = 0) : from_(start), to_(start) {}

  // Moves to `target` from the value shown at `now`; nothing for the target already set; at once when calm.
  void go(double target, std::int64_t now, Curve curve, bool calm);
  double at(std::int64_t now) const;
  bool moving(std::int64_t now) const;
  double target() const { return to_; }

 private:
  double from_;
  double to_;
  std::int64_t start_ = 0;
  Curve curve_;
  // The curve's settling time, worked out once per move.
  double settle_ = 0;
  bool calm_ = true;
};

}  // namespace quillex::app
