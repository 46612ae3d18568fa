#pragma once

// The frames of a screen's motion, on its window's clock and main queue: while something moves, a frame
// every 16 ms, each drawing the values of model/motion.hpp at the clock's time. On virtual time (a manual
// scheduler) the frames follow the test's clock. Nothing moves when the desktop turns animations off.
//
//   MotionFrames frames(model.context().scheduling, [this] { update(); return level.moving(frames.now()); });
//   level.go(1, frames.now(), EaseOut{0.12}, frames.calm());
//   frames.start();
//
// Main thread only.

#include <QPointer>
#include <cstdint>
#include <functional>

#include "Quillex5/model/motion.hpp"
#include "Quillex5/model/scheduling.hpp"

class QWidget;

namespace quillex::app {

class MotionFrames {
 public:
  // `frame` draws one frame and answers whether anything still moves.
  MotionFrames(Scheduling scheduling, std::function<bool()> frame);
  ~MotionFrames();
  MotionFrames(const MotionFrames&) = delete;
  MotionFrames& operator=(const MotionFrames&) = delete;

  std::int64_t now() const { return scheduling_.clock->now(); }
  // Whether every change lands at once: the desktop reduces motion.
  static bool calm();
  // Draws frames from the next one on until a frame answers that nothing moves; nothing when already running.
  void start();
  void stop();
  bool running() const { return !pending_.is_cancelled(); }

 private:
  void next();

  Scheduling scheduling_;
  std::function<bool()> frame_;
  Delayed pending_;
};

// A level that moves along a curve and draws its owner again on every frame until it rests.
class MovingLevel {
 public:
  MovingLevel(QWidget* owner, Scheduling scheduling, Curve curve, double start = 0);

  void go(double target);
  double value() const { return level_.at(frames_.now()); }
  double target() const { return level_.target(); }

 private:
  QPointer<QWidget> owner_;
  Curve curve_;
  MovingValue level_;
  MotionFrames frames_;
};

}  // namespace quillex::app
