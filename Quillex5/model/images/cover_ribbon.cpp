// The cover flow's geometry and spring.

#include "Quillex5/model/images/cover_ribbon.hpp"

#include <algorithm>
#include <cmath>

namespace quillex::app::cover_ribbon {

// Places covers around a moving centre and drives that centre with a spring. A new list or target
// enters through update or move, step then carries the centre towards the target frame by frame,
// and visible and index_at read that same centre through the geometry here, so a hit test agrees
// with the placement. The centre is counted in items, so 2.5 lies halfway between covers 2 and 3.
Placement place(double index, double center, double side, double width, double height) {
  const double d = index - center;
  const double a = std::abs(d);
  const double m = std::min(1.0, a);
  // Both branches give 1.3 sides at distance 1, so a cover does not jump as it leaves the middle.
  // With a side of 100, distance 1 stands 130 from the middle and distance 2 stands 160.
  const double offset = a <= 1 ? side * 1.3 * a : side * (1.3 + 0.3 * (a - 1));
  Placement placement;
  placement.x = width / 2 + (d < 0 ? -offset : offset);
  placement.y = height / 2 - 0.4 * side;
  placement.z = -a;
  placement.scale = 1 + 0.7 * (1 - m);
  placement.angle = (d < 0 ? 1 : -1) * m * 55;
  placement.shading = m;
  return placement;
}

int reach(double width, double side) {
  // Solves the offset formula for a cover centred one side beyond the view's edge. Width 620 and
  // side 100 give 280 / 30, rounded up to 10, plus 1 for the wider first step: 11.
  return std::max(1, static_cast<int>(std::ceil((width / 2 + side - 1.3 * side) / (0.3 * side))) + 1);
}

double cover_side(double width, double height) {
  const double e = std::min(width / 3, height / 2.9);
  return e > 300 ? 300 : std::round(std::max(e, 40.0));
}

Ribbon::Update Ribbon::update(std::vector<std::string> items, const std::string& identity,
                              std::int64_t version, std::optional<int> chosen) {
  Update answer = Update::none;
  const int last = std::max(static_cast<int>(items.size()) - 1, 0);
  if (identity != identity_) {
    identity_ = identity;
    version_ = version;
    items_ = std::move(items);
    target_ = chosen ? std::min(*chosen, last) : 0;
    center_ = target_;
    speed_ = 0;
    moving_ = false;
    return Update::new_list;
  }
  if (version != version_) {
    version_ = version;
    items_ = std::move(items);
    target_ = std::min(target_, last);
    center_ = std::min(center_, static_cast<double>(last));
    answer = Update::changed;
  }
  // This follows the replacement of the items because move checks the index against the new list.
  // The answer can be none although a glide has begun.
  if (chosen && *chosen != target_) move(*chosen);
  return answer;
}

void Ribbon::move(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  target_ = index;
  // Jumps to 12 items short of a distant target: from 10 to 50, the glide starts at 38.
  if (std::abs(index - center_) > 12) center_ = index > center_ ? index - 12 : index + 12;
  moving_ = true;
}

bool Ribbon::step(double seconds) {
  const double x = center_;
  const double t = target_;
  // Both tests are needed: a row passing the target at speed is near it but not at rest.
  if (std::abs(x - t) < 0.002 && std::abs(speed_) < 0.02) {
    center_ = t;
    speed_ = 0;
    moving_ = false;
    return true;
  }
  const double dt = std::clamp(seconds, 1.0 / 240, 1.0 / 30);
  // The damping 17 is twice 8.5 and the stiffness 72.25 is 8.5 squared, the ratio of critical
  // damping. Change them together. The new speed is used for the position below.
  speed_ += dt * (-17 * speed_ - 72.25 * (x - t));
  center_ = x + speed_ * dt;
  return false;
}

std::optional<std::pair<int, int>> Ribbon::visible(double width, double side) const {
  if (items_.empty() || width <= 0) return std::nullopt;
  const int r = reach(width, side);
  const int lo = std::max(0, static_cast<int>(std::floor(center_)) - r);
  const int hi = std::min(static_cast<int>(std::ceil(center_)) + r, static_cast<int>(items_.size()) - 1);
  if (hi < lo) return std::nullopt;
  return std::pair{lo, hi};
}

std::optional<int> Ribbon::index_at(double x, double side, double width) const {
  const auto shown = visible(width, side);
  if (!shown) return std::nullopt;
  const auto c = static_cast<int>(std::round(center_));
  if (c >= shown->first && c <= shown->second) {
    const Placement middle = place(c, center_, side, width, 0);
    if (std::abs(x - middle.x) <= side * middle.scale / 2) return c;
  }
  std::optional<int> nearest;
  double distance = 0;
  for (int at = shown->first; at <= shown->second; ++at) {
    if (at == c || (at < c) != (x < width / 2)) continue;
    const double gap = std::abs(place(at, center_, side, width, 0).x - x);
    if (!nearest || gap < distance) {
      nearest = at;
      distance = gap;
    }
  }
  return nearest;
}

}  // namespace quillex::app::cover_ribbon
