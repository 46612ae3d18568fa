/*
 * Works out the settings window's heights and leaves its placing to `screen_place::within`.
 */
#include "Quillex5/model/settings/settings_sizing.hpp"

#include <algorithm>
#include <cmath>

namespace quillex::app::settings_sizing {

int sources_least_height(std::optional<int> visible_height) {
  // A visible height of 800 gives 640; from 840 up the 680 holds.
  return visible_height ? std::min(*visible_height - 160, 680) : 680;
}

Frame fitted(const Frame& frame, double content, int decoration, const std::optional<Frame>& visible) {
  Frame out = frame;
  out.height = static_cast<int>(std::ceil(content)) + decoration;
  return visible ? screen_place::within(out, *visible) : out;
}

}  // namespace quillex::app::settings_sizing
