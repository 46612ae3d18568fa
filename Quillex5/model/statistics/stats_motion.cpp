// Growing bars of the statistics pane.

#include "Quillex5/model/statistics/stats_motion.hpp"

#include <algorithm>

namespace quillex::app {

void BarLengths::follow(const std::vector<double>& shares, std::int64_t now, bool calm) {
  // Repeated calls with unchanged shares leave running movements alone; with calm set, the bars
  // are still sent to their targets with that flag.
  if (shown_ && shares == shares_) {
    if (calm)
      for (std::size_t i = 0; i < bars_.size(); ++i) bars_[i].go(shares[i], now, kBarsChange, true);
    return;
  }
  const Spring spring = shown_ ? kBarsChange : kBarsGrow;
  // Bars are matched by index: existing ones keep their state, added ones start at 0 and surplus
  // ones at the end are dropped.
  bars_.resize(shares.size(), MovingValue(0));
  for (std::size_t i = 0; i < shares.size(); ++i) bars_[i].go(shares[i], now, spring, calm);
  shares_ = shares;
  shown_ = true;
}

std::vector<double> BarLengths::at(std::int64_t now) const {
  std::vector<double> shown;
  shown.reserve(bars_.size());
  for (const MovingValue& bar : bars_) shown.push_back(bar.at(now));
  return shown;
}

bool BarLengths::moving(std::int64_t now) const {
  return std::ranges::any_of(bars_, [now](const MovingValue& bar) { return bar.moving(now); });
}

}  // namespace quillex::app
