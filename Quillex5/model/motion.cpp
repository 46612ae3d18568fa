// Springs, ease-outs and the values moving along them.

#include "Quillex5/model/motion.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillex::app {

namespace {

constexpr double kSettledWithin = 1e-3;

// How far from its end the spring still is, before the cut to exactly 1.
double spring_left(Spring spring, double elapsed) {
  const double t = elapsed / 1000;
  const double omega = 2 * std::numbers::pi / std::max(spring.response, 1e-3);
  const double zeta = std::clamp(spring.damping, 0.0, 1.0);
  if (zeta >= 1) return (1 + omega * t) * std::exp(-omega * t);
  const double swing = omega * std::sqrt(1 - zeta * zeta);
  return std::exp(-zeta * omega * t) * (std::cos(swing * t) + zeta * omega / swing * std::sin(swing * t));
}

}  // namespace

double Spring::settle() const {
  // The first moment from which the spring stays within its margin, found on a 5 ms grid.
  constexpr double step = 5, longest = 10'000;
  double settled = 0;
  for (double t = 0; t <= longest; t += step)
    if (std::abs(spring_left(*this, t)) >= kSettledWithin) settled = t + step;
  return std::min(settled, longest);
}

double Spring::progress(double elapsed) const {
  if (elapsed <= 0) return elapsed < 0 ? 1 : 0;
  if (elapsed >= settle()) return 1;
  return 1 - spring_left(*this, elapsed);
}

double Spring::travelled(double elapsed) const { return elapsed <= 0 ? 0 : 1 - spring_left(*this, elapsed); }

double EaseOut::progress(double elapsed) const {
  if (elapsed < 0 || elapsed >= settle()) return 1;
  const double left = 1 - elapsed / settle();
  return 1 - left * left * left;
}

double progress(const Curve& curve, double elapsed) {
  return std::visit([elapsed](const auto& shape) { return shape.progress(elapsed); }, curve);
}

namespace {

// The curve's progress before it settles, without working out when that is.
double unsettled_progress(const Curve& curve, double elapsed) {
  if (const auto* spring = std::get_if<Spring>(&curve)) return spring->travelled(elapsed);
  return std::get<EaseOut>(curve).progress(elapsed);
}

}  // namespace

double settle(const Curve& curve) {
  return std::visit([](const auto& shape) { return shape.settle(); }, curve);
}

void MovingValue::go(double target, std::int64_t now, Curve curve, bool calm) {
  if (target == to_ && (calm_ || !calm)) return;
  from_ = calm ? target : at(now);
  to_ = target;
  start_ = now;
  curve_ = curve;
  settle_ = calm ? 0 : settle(curve);
  calm_ = calm;
}

double MovingValue::at(std::int64_t now) const {
  const auto elapsed = static_cast<double>(now - start_);
  if (calm_ || elapsed < 0 || elapsed >= settle_) return to_;
  return from_ + (to_ - from_) * unsettled_progress(curve_, elapsed);
}

bool MovingValue::moving(std::int64_t now) const {
  return !calm_ && from_ != to_ && static_cast<double>(now - start_) < settle_;
}

}  // namespace quillex::app
