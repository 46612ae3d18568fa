#pragma once

// Small pieces the shell's windows and sheets share: their texts' styles, their dividers, and how a window
// that the application has once is shown and brought forward.

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <string>

#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app::shell_widgets {

// A title in a larger bold font.
inline QLabel* title(const std::string& text) {
  auto* label = new QLabel(q(text));
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 1.4);
  font.setBold(true);
  label->setFont(font);
  return label;
}

// A help text in the secondary style, on as many lines as it needs.
inline QLabel* secondary(const std::string& text) {
  auto* label = new QLabel(q(text));
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

inline QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Shows the application's one window of a kind, made by `make` when there is none, and brings it forward.
// Escape and the usual close keys close it.
template <class Window, class Make>
Window* show_once(QPointer<Window>& shown, Make make) {
  if (!shown) {
    shown = make();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)})
      QObject::connect(new QShortcut(keys, shown), &QShortcut::activated, shown.data(), &QWidget::close);
  }
  shown->show();
  shown->raise();
  shown->activateWindow();
  return shown;
}

}  // namespace quillex::app::shell_widgets
