#pragma once

// The keys that work in every window of the program, as a Linux desktop user expects them: Shift+F10 opens
// the context menu of the focused control (of the chosen row in a list) exactly as the Menu key does, F10
// opens the first menu of a window's menu bar, and Ctrl+Q quits from any window, the ones without a menu bar
// (Settings, About, the image viewer) included. A collection window's own Quit keeps its key; the others
// reach `quit`.
//
//   WindowKeys keys([&] { shell.quit(); });

#include <QObject>
#include <functional>

class QWidget;

namespace quillex::app {

class WindowKeys final : public QObject {
 public:
  explicit WindowKeys(std::function<void()> quit);
  ~WindowKeys() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> quit_;
};

// Opens the context menu of `widget` as the Menu key does: a keyboard menu at its text cursor, its current
// item in a list, or its middle.
void open_keyboard_menu(QWidget& widget);

}  // namespace quillex::app
