#pragma once

// A value control (a choice, a number or date field, a slider, a row of tabs) takes the mouse wheel only
// while it has the keyboard focus. Without the focus, the wheel passes over it to what encloses it, so a form
// that is scrolled scrolls, and nothing changes that the user did not choose. One filter on the application
// holds every such control of every screen, so that no screen has to remember it.
//
//   QApplication app(argc, argv);
//   hold_wheel_to_focus(app);

class QApplication;
class QWidget;

namespace quillex::app {

// Installs the filter once on the application; a second call does nothing.
void hold_wheel_to_focus(QApplication& application);

// Whether the filter holds this widget's wheel to its focus: spin boxes (numbers, dates), choices, tab rows
// and sliders, never a scroll bar.
bool takes_wheel_only_focused(const QWidget& widget);

}  // namespace quillex::app
