// Frames of motion on the window's main queue.

#include "Quillex5/ui/motion_frames.hpp"

#include <QWidget>

#include "Quillex5/platform/motion_setting.hpp"

namespace quillex::app {

namespace {

// About sixty frames a second.
constexpr Milliseconds kFrame{16};

}  // namespace

MotionFrames::MotionFrames(Scheduling scheduling, std::function<bool()> frame)
    : scheduling_(std::move(scheduling)), frame_(std::move(frame)) {}

// A waiting frame captures this, so it is cancelled before the members go.
MotionFrames::~MotionFrames() { stop(); }

bool MotionFrames::calm() { return system_reduces_motion(); }

void MotionFrames::start() {
  if (!running()) next();
}

void MotionFrames::stop() {
  pending_.cancel();
  pending_ = Delayed();
}

void MotionFrames::next() {
  pending_ = scheduling_.main->after(kFrame, [this] {
    // Cleared before the frame runs, so that once it answers false running() is false too and a
    // later start() schedules again.
    pending_ = Delayed();
    if (frame_()) next();
  });
}

MovingLevel::MovingLevel(QWidget* owner, Scheduling scheduling, Curve curve, double start)
    : owner_(owner), curve_(curve), level_(start), frames_(std::move(scheduling), [this] {
        // The frame uses owner_ and level_, both declared before frames_ and so destroyed after
        // it.
        if (owner_) owner_->update();
        return level_.moving(frames_.now());
      }) {}

void MovingLevel::go(double target) {
  level_.go(target, frames_.now(), curve_, MotionFrames::calm());
  if (owner_) owner_->update();
  // When the level already rests, no frame is scheduled and the update above draws its final
  // value.
  if (level_.moving(frames_.now())) frames_.start();
}

}  // namespace quillex::app
