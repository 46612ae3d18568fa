// The text commands of a window's Edit menu.
#include "Quillex5/ui/window/text_commands.hpp"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {
namespace {

// One row of the table from which the constructor makes an action and by whose key refresh() later
// decides whether that action is enabled.
struct Command {
  const char* name;
  const char* text_key;
  QKeySequence::StandardKey key;
  // Whether the command has a shortcut of its own: Delete does not, the lists' Delete key trashes cards.
  bool shortcut;
};

// The constructor makes one action per row in this order, and refresh() pairs actions_[at] with
// kCommands[at]; a row skipped there would shift the states of all the actions after it.
constexpr Command kCommands[] = {
    {"cut", "menu.cut", QKeySequence::Cut, true},
    {"copy", "menu.copy", QKeySequence::Copy, true},
    {"paste", "menu.paste", QKeySequence::Paste, true},
    {"delete", "menu.delete", QKeySequence::Delete, false},
    {"selectAll", "menu.selectAll", QKeySequence::SelectAll, true},
};

// What the focused control offers to the text commands.
struct Focused {
  bool text = false;
  bool editable = false;
  bool selection = false;
  bool list = false;
};

Focused focused_in(QWidget* widget) {
  if (!widget) return {};
  // An editable combo box is judged by the line edit inside it; one without a line edit matches no
  // later case and offers nothing.
  if (auto* box = qobject_cast<QComboBox*>(widget); box && box->lineEdit()) widget = box->lineEdit();
  if (auto* line = qobject_cast<QLineEdit*>(widget))
    return {true, !line->isReadOnly(), line->hasSelectedText(), false};
  // No selection is reported for a spin box, so allows() refuses Cut, Copy and Delete on it.
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return {true, !spin->isReadOnly(), false, false};
  if (auto* text = qobject_cast<QTextEdit*>(widget))
    return {true, !text->isReadOnly(), text->textCursor().hasSelection(), false};
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
    return {true, !plain->isReadOnly(), plain->textCursor().hasSelection(), false};
  // A view counts as a list only when it can hold several chosen rows: in single selection every
  // flag stays false and each command is disabled.
  if (auto* view = qobject_cast<QAbstractItemView*>(widget))
    return {false, false, false,
            view->selectionMode() == QAbstractItemView::ExtendedSelection ||
                view->selectionMode() == QAbstractItemView::MultiSelection};
  return {};
}

// Asked twice: by refresh() for the enabled state, and again when an action is triggered, since
// the selection or the clipboard may have changed since the last refresh().
bool allows(QKeySequence::StandardKey key, const Focused& focused) {
  switch (key) {
    case QKeySequence::Cut:
    case QKeySequence::Delete:
      return focused.editable && focused.selection;
    case QKeySequence::Copy:
      return focused.selection;
    case QKeySequence::Paste:
      // A clipboard holding only an image has empty text, which turns Paste off.
      return focused.editable && !QApplication::clipboard()->text().isEmpty();
    case QKeySequence::SelectAll:
      return focused.text || focused.list;
    default:
      return false;
  }
}

// The command done on the control, as its own key does it.
template <typename Text>
void edit_text(Text& text, QKeySequence::StandardKey key) {
  // Delete is not among these cases because the text classes share no method for it; act_on()
  // handles it for each class before coming here.
  switch (key) {
    case QKeySequence::Cut:
      return text.cut();
    case QKeySequence::Copy:
      return text.copy();
    case QKeySequence::Paste:
      return text.paste();
    case QKeySequence::SelectAll:
      return text.selectAll();
    default:
      return;
  }
}

// Unwraps a combo box just as focused_in() does, so that the control judged is the control
// changed. A null widget fails every cast and nothing happens.
void act_on(QWidget* widget, QKeySequence::StandardKey key) {
  if (auto* box = qobject_cast<QComboBox*>(widget); box && box->lineEdit()) widget = box->lineEdit();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
    if (key == QKeySequence::SelectAll) spin->selectAll();
    return;
  }
  // del() would remove the character after the cursor if nothing were selected; allows() has
  // already required a selection, so just the selected text goes.
  if (auto* line = qobject_cast<QLineEdit*>(widget))
    return key == QKeySequence::Delete ? line->del() : edit_text(*line, key);
  // textCursor() returns a copy, but removing text through it still changes the document.
  if (auto* text = qobject_cast<QTextEdit*>(widget))
    return key == QKeySequence::Delete ? text->textCursor().removeSelectedText() : edit_text(*text, key);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
    return key == QKeySequence::Delete ? plain->textCursor().removeSelectedText() : edit_text(*plain, key);
  if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && key == QKeySequence::SelectAll)
    view->selectAll();
}

}  // namespace

TextCommands::TextCommands(QWidget& window) : QObject(&window), window_(window) {
  for (const Command& command : kCommands) {
    auto* item = new QAction(q(phrases::text(command.text_key)), &window);
    item->setObjectName(QString::fromLatin1(command.name));
    if (command.shortcut) item->setShortcut(QKeySequence(command.key));
    connect(item, &QAction::triggered, this, [this, key = command.key] {
      QWidget* focus = target();
      if (allows(key, focused_in(focus))) act_on(focus, key);
    });
    actions_.push_back(item);
  }
  // A control that handles a key itself takes it before the command does; the command's state follows the
  // focus so that a key it cannot serve goes on to the control.
  connect(qApp, &QApplication::focusChanged, this, [this] { refresh(); });
  // The filter sits on the application because it must see a line edit's focus event before the
  // line edit does.
  qApp->installEventFilter(this);
  refresh();
}

bool TextCommands::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::FocusOut) return false;
  auto* out = static_cast<QFocusEvent*>(event);
  auto* line = qobject_cast<QLineEdit*>(watched);
  if (!line || line->window() != &window_ || out->reason() != Qt::MenuBarFocusReason) return false;
  // The original event is swallowed and the line gets this one instead, which QLineEdit answers by
  // keeping its selection. It passes through this filter too, but its reason is no longer
  // MenuBarFocusReason, so it goes on to the line and does not loop.
  QFocusEvent as_popup(QEvent::FocusOut, Qt::PopupFocusReason);
  QCoreApplication::sendEvent(line, &as_popup);
  return true;
}

// While the menu bar has the focus the remembered control is left alone. With no focused widget
// target_ becomes null, and a remembered control that is destroyed clears itself through the
// QPointer; either way every command is disabled.
QWidget* TextCommands::target() {
  QWidget* focus = window_.focusWidget();
  if (!qobject_cast<QMenuBar*>(focus)) target_ = focus;
  return target_;
}

void TextCommands::refresh() {
  const Focused focused = focused_in(target());
  for (std::size_t at = 0; at < actions_.size(); ++at)
    actions_[at]->setEnabled(allows(kCommands[at].key, focused));
}

}  // namespace quillex::app
