#pragma once

// Every sheet, question, panel and dialog of the application stands whole on its screen's available area
// (`QScreen::availableGeometry`), when it opens and whenever it grows: one filter on the application moves it
// just enough and makes it no larger than that area. A dialog that grows in place (the connect dialog
// becoming its review over a window at the bottom edge) keeps its buttons on the screen. The settings window
// fits itself the same way (settings_sizing.hpp); collection windows open centred, at their kept frame.
//
//   QApplication app(argc, argv);
//   keep_windows_on_screen(app);

class QApplication;

namespace quillex::app {

void keep_windows_on_screen(QApplication& app);

}  // namespace quillex::app
