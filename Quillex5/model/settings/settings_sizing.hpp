#pragma once

// The size and place of the settings window: as wide as it opened or as the user made it, exactly as high as
// the content of the tab shown, and standing whole on the screen's visible area.
//
//   const auto frame = settings_sizing::fitted(window_frame, content_height, title_bar, screen_area);

#include <optional>

#include "Quillex5/model/screen_place.hpp"

namespace quillex::app::settings_sizing {

inline constexpr int opening_width = 560;
inline constexpr int least_width = 480;

// The least height of the Sources tab's content: the screen's visible height less 160, at most 680; 680 with
// no screen.
int sources_least_height(std::optional<int> visible_height);

// A rectangle on the screen, its origin at its top left.
using Frame = screen_place::Box;

// The window's frame (decoration included) for a content `content` high, `decoration` being what the frame
// adds to the content's height: the content's height rounded up plus the decoration, the top edge and the
// width kept; then, on a screen, no taller than its visible area and moved up or down, then left or right,
// just enough to stand whole on it.
Frame fitted(const Frame& frame, double content, int decoration, const std::optional<Frame>& visible);

}  // namespace quillex::app::settings_sizing
