// The focus told before a text line's selection.
#include "Quillex5/ui/focus_heard_first.hpp"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace quillex::app {
namespace {

// A line that selects its text as Tab reaches it: a text line, a number's or a date's, an editable choice's.
// The inner line of the last two takes its focus from its control, which is the one to watch.
QWidget* text_line(QObject* object) {
  if (auto* box = qobject_cast<QComboBox*>(object)) return box->isEditable() ? box : nullptr;
  auto* line = qobject_cast<QLineEdit*>(object);
  if (line && (qobject_cast<QAbstractSpinBox*>(line->parentWidget()) ||
               qobject_cast<QComboBox*>(line->parentWidget())))
    return nullptr;
  if (line) return line;
  return qobject_cast<QAbstractSpinBox*>(object);
}

QLineEdit* line_of(QWidget* control) {
  if (auto* box = qobject_cast<QComboBox*>(control)) return box->lineEdit();
  if (auto* line = qobject_cast<QLineEdit*>(control)) return line;
  return control->findChild<QLineEdit*>();
}

// The caret, selection and text of a widget not shown: a reader has nothing there to read.
bool out_of_sight(const QAccessibleEvent& event) {
  switch (event.type()) {
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
      break;
    default:
      return false;
  }
  auto* widget = qobject_cast<QWidget*>(event.object());
  return widget && !widget->isVisible();
}

}  // namespace

FocusHeardFirst::FocusHeardFirst() {
  qApp->installEventFilter(this);
  installed_ = this;
  next_ = QAccessible::installUpdateHandler(&FocusHeardFirst::pass_on);
}

FocusHeardFirst::~FocusHeardFirst() {
  QAccessible::installUpdateHandler(next_);
  installed_ = nullptr;
  qApp->removeEventFilter(this);
}

void FocusHeardFirst::pass_on(QAccessibleEvent* event) {
  if (out_of_sight(*event)) return;
  if (installed_ && installed_->next_) return installed_->next_(event);
  // With no handler installed, Qt hands the event to the platform's bridge.
  const QAccessible::UpdateHandler mine = QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(mine);
}

bool FocusHeardFirst::eventFilter(QObject* watched, QEvent* event) {
  const bool in = event->type() == QEvent::FocusIn;
  if (!in && event->type() != QEvent::FocusOut) return false;
  QWidget* control = text_line(watched);
  if (!control) return false;
  const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
  if (in) {
    const QPointer<QWidget> kept(control);
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason)
      return false;
    QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(control, &plain);
    QTimer::singleShot(0, control, [kept] {
      if (kept && kept->hasFocus())
        if (QLineEdit* line = line_of(kept)) line->selectAll();
    });
    return true;
  }
  // Leaving, it keeps its selection, as a popup, another window or the menu bar leave it: dropping it would
  // be spoken after the next control's name. Tab back selects all of it again; a click places the cursor.
  if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return false;
  QFocusEvent kept_selection(QEvent::FocusOut, Qt::PopupFocusReason);
  QCoreApplication::sendEvent(control, &kept_selection);
  return true;
}

}  // namespace quillex::app
