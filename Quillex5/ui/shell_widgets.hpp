#pragma once

// How a window that the application has once is shown and brought forward.

#include <QApplication>
#include <QPointer>
#include <QShortcut>

#include "Quillex5/ui/screen_fit.hpp"

namespace quillex::app::shell_widgets {

// Shows the application's one window of a kind, made by `make` when there is none (then centred over the
// window it is opened from), and brings it forward. Escape and the usual close keys close it.
template <class Window, class Make>
Window* show_once(QPointer<Window>& shown, Make make) {
  if (!shown) {
    shown = make();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)})
      QObject::connect(new QShortcut(keys, shown), &QShortcut::activated, shown.data(), &QWidget::close);
    place_over(*shown, QApplication::activeWindow());
  }
  shown->show();
  shown->raise();
  shown->activateWindow();
  return shown;
}

}  // namespace quillex::app::shell_widgets
