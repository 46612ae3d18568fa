#pragma once

// Windows stand whole on the screens there are, by the rule of `screen_place`. Every sheet, question, panel
// and dialog of the application stands whole on its screen's available area (`QScreen::availableGeometry`),
// title bar included, when it opens, whenever it grows and once the window manager has framed it: one filter
// on the application moves it just enough and makes it no larger than that area. A dialog that grows in
// place (the connect dialog becoming its review over a window at the bottom edge) keeps its buttons on the
// screen. The settings window fits itself the same way (settings_sizing.hpp); collection windows open where
// `place_window` puts them, at their kept frame.
//
//   QApplication app(argc, argv);
//   keep_windows_on_screen(app);
//   place_window(window, kept, {0, 0, 1200, 760});

#include <QMargins>
#include <QSize>
#include <optional>
#include <vector>

#include "Quillex5/model/screen_place.hpp"

class QApplication;
class QWidget;

namespace quillex::app {

void keep_windows_on_screen(QApplication& app);

// What the window's frame adds around it: the window manager's title bar and borders once it has framed the
// window, room for them before (none on a platform without a window manager).
QMargins decoration(const QWidget& window);

// The window's frame, its decoration included, as the rule takes it.
screen_place::Box frame_of(const QWidget& window);

// Gives the window, not yet shown (its native window made, so that its frame is known where the platform
// tells it before showing), the frame the rule opens it at: `kept` (a frame of an earlier launch) on
// a screen there, else fitted into the nearest; with none, `preferred` within the main screen, centred.
void place_window(QWidget& window, const std::optional<screen_place::Box>& kept,
                  const screen_place::Box& preferred);

// Gives a window opened from `owner`, not yet shown, its place centred over that window (over the main
// screen without one) and whole on its screen. Left to the window manager, a new window stands where the
// manager finds room, the screen's corner beside a large window.
void place_over(QWidget& window, const QWidget* owner);

// Gives the window the least content size `least`, made no larger than its screen's available area less the
// window's frame, now and on each screen it moves to: a laptop at 150 % has 910 by 512 points, less than a
// collection window's least size, which would otherwise keep its foot below the screen's edge.
void keep_least_size(QWidget& window, QSize least);

}  // namespace quillex::app
