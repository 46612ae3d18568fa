// Windows kept whole on their screen.
#include "Quillex5/ui/screen_fit.hpp"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace quillex::app {
namespace {

// Where an extent `length` long from `at` starts once moved just enough to lie within [from, from + room).
int moved_within(int at, int length, int from, int room) {
  return std::max(from, std::min(at, from + room - length));
}

// The frame once moved and shrunk just enough to stand within `area`.
QRect within(const QRect& frame, const QRect& area) {
  const int width = std::min(frame.width(), area.width());
  const int height = std::min(frame.height(), area.height());
  return {moved_within(frame.x(), width, area.x(), area.width()),
          moved_within(frame.y(), height, area.y(), area.height()), width, height};
}

class ScreenFit final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
      if (auto* widget = qobject_cast<QWidget*>(watched)) fit(*widget);
    return QObject::eventFilter(watched, event);
  }

 private:
  // Sheets, questions, panels and the dialogs that grow in place. A collection window is the user's to
  // place and size, as the window manager lets them (the measurement run sizes it past the screen on
  // purpose); the settings window fits itself to its tab and the screen.
  static void fit(QWidget& widget) {
    if (!widget.isWindow() || !widget.isVisible() || !widget.screen() || !qobject_cast<QDialog*>(&widget))
      return;
    if (widget.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const QRect area = widget.screen()->availableGeometry();
    const QRect frame = widget.frameGeometry();
    if (area.contains(frame)) return;
    const QRect fitted = within(frame, area);
    const QSize decoration = frame.size() - widget.size();
    if (fitted.size() != frame.size()) widget.resize(fitted.size() - decoration);
    widget.move(fitted.topLeft());
  }
};

}  // namespace

void keep_windows_on_screen(QApplication& app) {
  static ScreenFit* installed = nullptr;
  if (installed) return;
  installed = new ScreenFit(&app);
  app.installEventFilter(installed);
}

}  // namespace quillex::app
