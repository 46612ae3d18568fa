// The focus told before the text fields' own events.
#include "Quillex5/ui/focus_heard_first.hpp"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quillex::app {
namespace {

// A control that sends caret and selection events as it takes or loses the focus.
bool sends_text_events(QObject* object) {
  if (auto* box = qobject_cast<QComboBox*>(object)) return box->isEditable();
  return qobject_cast<QLineEdit*>(object) || qobject_cast<QAbstractSpinBox*>(object) ||
         qobject_cast<QTextEdit*>(object) || qobject_cast<QPlainTextEdit*>(object);
}

// A control whose focus Qt tells itself in its own way: a list tells its current item, a menu its entry.
bool tells_its_own_focus(QWidget* widget) {
  return qobject_cast<QAbstractItemView*>(widget) || qobject_cast<QMenu*>(widget) ||
         qobject_cast<QMenuBar*>(widget);
}

}  // namespace

FocusHeardFirst::FocusHeardFirst() {
  qApp->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now != told_) told_ = nullptr;
  });
}

FocusHeardFirst::~FocusHeardFirst() { qApp->removeEventFilter(this); }

bool FocusHeardFirst::eventFilter(QObject* watched, QEvent* event) {
  const bool in = event->type() == QEvent::FocusIn;
  if ((!in && event->type() != QEvent::FocusOut) || !QAccessible::isActive() || !sends_text_events(watched))
    return false;
  // Taking the focus, the field itself; losing it, the control that now has it.
  QWidget* focus = QApplication::focusWidget();
  if (!focus || focus == told_ || (in && focus != watched) || tells_its_own_focus(focus)) return false;
  told_ = focus;
  QAccessibleEvent heard(focus, QAccessible::Focus);
  QAccessible::updateAccessibility(&heard);
  return false;
}

}  // namespace quillex::app
