// Springs, rolling figures and growing bars of the statistics pane.

#include "Quillex5/model/statistics/stats_motion.hpp"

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

void RollingValue::go(double target, std::int64_t now, Spring spring, bool calm) {
  if (target == to_ && (calm_ || !calm)) return;
  from_ = calm ? target : at(now);
  to_ = target;
  start_ = now;
  spring_ = spring;
  calm_ = calm;
}

double RollingValue::at(std::int64_t now) const {
  if (calm_) return to_;
  return from_ + (to_ - from_) * spring_.progress(static_cast<double>(now - start_));
}

bool RollingValue::moving(std::int64_t now) const {
  return !calm_ && from_ != to_ && static_cast<double>(now - start_) < spring_.settle();
}

void BarLengths::follow(const std::vector<double>& shares, std::int64_t now, bool calm) {
  if (shown_ && shares == shares_) {
    if (calm)
      for (std::size_t i = 0; i < bars_.size(); ++i) bars_[i].go(shares[i], now, kBarsChange, true);
    return;
  }
  const Spring spring = shown_ ? kBarsChange : kBarsGrow;
  bars_.resize(shares.size(), RollingValue(0));
  for (std::size_t i = 0; i < shares.size(); ++i) bars_[i].go(shares[i], now, spring, calm);
  shares_ = shares;
  shown_ = true;
}

std::vector<double> BarLengths::at(std::int64_t now) const {
  std::vector<double> shown;
  shown.reserve(bars_.size());
  for (const RollingValue& bar : bars_) shown.push_back(bar.at(now));
  return shown;
}

bool BarLengths::moving(std::int64_t now) const {
  return std::ranges::any_of(bars_, [now](const RollingValue& bar) { return bar.moving(now); });
}

}  // namespace quillex::app
