#include "Quillex5/model/settings/settings_sizing.hpp"

#include <algorithm>
#include <cmath>

namespace quillex::app::settings_sizing {

int sources_least_height(std::optional<int> visible_height) {
  return visible_height ? std::min(*visible_height - 160, 680) : 680;
}

namespace {

// Where an extent from `at`, `length` long, starts once moved just enough to lie within [from, from + room).
int moved_within(int at, int length, int from, int room) {
  return std::max(from, std::min(at, from + room - length));
}

}  // namespace

Frame fitted(const Frame& frame, double content, int decoration, const std::optional<Frame>& visible) {
  Frame out = frame;
  out.height = static_cast<int>(std::ceil(content)) + decoration;
  if (!visible) return out;
  out.height = std::min(out.height, visible->height);
  out.width = std::min(out.width, visible->width);
  out.y = moved_within(out.y, out.height, visible->y, visible->height);
  out.x = moved_within(out.x, out.width, visible->x, visible->width);
  return out;
}

}  // namespace quillex::app::settings_sizing
