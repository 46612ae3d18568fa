#include "Quillex5/ui/card/long_text_input.hpp"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace quillex::app {

LongTextInput::LongTextInput(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  connect(this, &QPlainTextEdit::textChanged, this, [this] { fit_lines(); });
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (hasFocus()) QTimer::singleShot(0, this, [this] { show_cursor(); });
  });
  fit_lines();
}

// The page around the input follows the line typed on, once the input has grown to hold it.
void LongTextInput::show_cursor() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  for (QWidget* up = parentWidget(); up; up = up->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
      scroll->ensureWidgetVisible(this, 0, fontMetrics().lineSpacing());
      return;
    }
}

void LongTextInput::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  fit_lines();
}

void LongTextInput::fit_lines() {
  const int line = fontMetrics().lineSpacing();
  const int margin = static_cast<int>(std::ceil(document()->documentMargin()));
  // The input's own width: its viewport follows it only after this resize is handled.
  const int width = std::max(1, this->width() - 2 * frameWidth() - 2 * margin);
  const int wanted =
      fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, toPlainText()).height();
  const int needed = (wanted + line - 1) / line;
  const int shown = std::clamp(needed, 3, 12);
  // A scroll bar only past 12 lines, so that it never narrows a text measured without it.
  setVerticalScrollBarPolicy(needed > 12 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  const int height = shown * line + 2 * margin + 2 * frameWidth();
  if (this->height() != height || minimumHeight() != height) setFixedHeight(height);
}

}  // namespace quillex::app
