// The keys that work in every window of the program.
#include "Quillex5/ui/window/window_keys.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

#include "Quillex5/ui/shortcut_keys.hpp"

namespace quillex::app {

WindowKeys::WindowKeys(std::function<void()> quit) : quit_(std::move(quit)) {
  qApp->installEventFilter(this);
}

WindowKeys::~WindowKeys() { qApp->removeEventFilter(this); }

void open_keyboard_menu(QWidget& widget) {
  if (!widget.isEnabled()) return;
  // Where the platform puts the Menu key's menu: the widget's input cursor, which a list answers with its
  // current item and any other widget with its middle.
  const QPoint at = widget.inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
  QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, widget.mapToGlobal(at));
  QApplication::sendEvent(&widget, &menu);
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  // A key travels up through every parent of the focused widget: it is taken once, where it lands first.
  QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  if (!focused || watched != focused) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
    open_keyboard_menu(*focused);
    return true;
  }
  // F10 opens the first menu of a window's menu bar, as on the desktop.
  if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
    auto* window = qobject_cast<QMainWindow*>(focused->window());
    QMenuBar* bar = window ? qobject_cast<QMenuBar*>(window->menuWidget()) : nullptr;
    if (!bar || !bar->isVisible() || bar->actions().isEmpty()) return false;
    bar->setActiveAction(bar->actions().front());
    return true;
  }
  // A window's own Quit took the key before it became a key press; here it reaches a window without one.
  if (takes_keys(*key, shortcuts::Command::quit) && quit_) {
    quit_();
    return true;
  }
  return false;
}

}  // namespace quillex::app
