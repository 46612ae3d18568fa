#pragma once

// Every window, sheet and question of the application stands whole on its screen's available area
// (`QScreen::availableGeometry`), when it opens and whenever it grows: one filter on the application moves it
// just enough, up before left, and makes it no larger than that area. A dialog that grows in place (the
// connect dialog becoming its review over a window at the bottom edge) keeps its buttons on the screen.
//
//   QApplication app(argc, argv);
//   keep_windows_on_screen(app);

#include <QRect>

class QApplication;
class QWidget;

namespace quillex::app {

void keep_windows_on_screen(QApplication& app);

// The frame `frame` once moved and shrunk just enough to stand within `area`.
QRect within(const QRect& frame, const QRect& area);

}  // namespace quillex::app
