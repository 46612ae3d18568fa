#pragma once

// Where a window stands on the screens there are: the one rule of fitting a frame into a screen's available
// area, of the nearest screen to a frame, and of where a window opens (its kept frame when it still lies on a
// screen, else fitted into the nearest, else its preferred size centred on the main screen). Frames are the
// whole window, its title bar and borders included. Plain values, no Qt: the widgets hand in the screens'
// available areas and the window's frame.
//
//   const Box frame = screen_place::opening(kept, {1200, 760}, areas, primary);
//   window.setGeometry(...frame less its decoration...);
//   if (const Box fitted = screen_place::within(dialog_frame, area); fitted != dialog_frame) ...

#include <cstddef>
#include <optional>
#include <vector>

namespace quillex::app::screen_place {

struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const Box&) const = default;
};

// The frame moved, then shrunk, just enough to stand whole within `area`; the same frame when it does.
Box within(const Box& frame, const Box& area);

// The area that holds the most of the frame; when none holds any of it, the one whose centre is nearest to
// the frame's. None without areas.
std::optional<std::size_t> nearest(const Box& frame, const std::vector<Box>& areas);

// Where a window opens on the screens' available `areas`: its `kept` frame fitted into the nearest area
// (unchanged when it lies whole on one); without one, `preferred` (a width and a height) no larger than the
// `primary` area, centred on it.
Box opening(const std::optional<Box>& kept, const Box& preferred, const std::vector<Box>& areas,
            std::size_t primary);

// A window opened from another: its frame centred over the `owner`'s frame, then fitted within `area`.
Box centred_over(const Box& frame, const Box& owner, const Box& area);

}  // namespace quillex::app::screen_place
