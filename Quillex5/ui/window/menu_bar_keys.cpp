// The keys of a window's menu bar.
#include "Quillex5/ui/window/menu_bar_keys.hpp"

#include <QAccessible>
#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcutEvent>
#include <QStyle>

namespace quillex::app {

MenuBarKeys::MenuBarKeys(QMenuBar& bar) : QObject(&bar), bar_(bar) { bar.installEventFilter(this); }

bool MenuBarKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &bar_) return false;
  // The access keys of the bar's menus are shortcuts of the bar.
  if (event->type() == QEvent::Shortcut) {
    const auto* shortcut = static_cast<QShortcutEvent*>(event);
    QAction* entry = shortcut->isAmbiguous() ? nullptr : menu_of(shortcut->key());
    if (entry) open(entry);
    return entry != nullptr;
  }
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  QAction* current = bar_.activeAction();
  const bool shown = current && current->menu() && current->menu()->isVisible();
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  // Left and Right that the open menu did not take (it takes them for its submenus) reach the bar.
  if (shown && modifiers == Qt::NoModifier && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
    const bool forward = (key->key() == Qt::Key_Right) != bar_.isRightToLeft();
    QAction* next = beside(current, forward ? 1 : -1);
    if (!next || next == current || !next->menu() || !next->isEnabled()) return false;
    open(next);
    return true;
  }
  // A menu's letter: alone once Alt alone gave the bar the keys, or with Alt from the open menu beside it.
  if (key->text().size() != 1 || !(modifiers == Qt::AltModifier || (modifiers == Qt::NoModifier && !shown)))
    return false;
  QAction* entry = menu_of(QKeySequence::mnemonic(QStringLiteral("&") + key->text()));
  if (entry) open(entry);
  return entry != nullptr;
}

QAction* MenuBarKeys::menu_of(const QKeySequence& keys) const {
  if (keys.isEmpty()) return nullptr;
  QAction* found = nullptr;
  for (QAction* entry : bar_.actions()) {
    if (!entry->menu() || !entry->isVisible() || !entry->isEnabled()) continue;
    if (QKeySequence::mnemonic(entry->text()) != keys) continue;
    if (found) return nullptr;
    found = entry;
  }
  return found;
}

QAction* MenuBarKeys::beside(QAction* open, int step) const {
  const QList<QAction*> entries = bar_.actions();
  const qsizetype at = entries.indexOf(open);
  if (at < 0) return nullptr;
  const qsizetype count = entries.size();
  const bool disabled_too = bar_.style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled, nullptr, &bar_);
  for (qsizetype turn = 1; turn < count; ++turn) {
    QAction* entry = entries[((at + step * turn) % count + count) % count];
    if (entry->isVisible() && !entry->isSeparator() && !bar_.actionGeometry(entry).isNull() &&
        (disabled_too || entry->isEnabled()))
      return entry;
  }
  return nullptr;
}

void MenuBarKeys::open(QAction* entry) {
  QAction* before = bar_.activeAction();
  const bool switching = before && before != entry && before->menu() && before->menu()->isVisible();
  // Shows the menu with none of its items current, and tells the bar's item as the focus.
  bar_.setActiveAction(entry);
  // Going from one open menu to the next, Qt gives the keys back to the window's focused control for a
  // moment and tells that control last: the reader would say it in place of the menu. The bar's item is told
  // again after it.
  if (!switching || !QAccessible::isActive() || !entry->menu() || !entry->menu()->isVisible()) return;
  QAccessibleEvent named(&bar_, QAccessible::Focus);
  named.setChild(static_cast<int>(bar_.actions().indexOf(entry)));
  QAccessible::updateAccessibility(&named);
}

}  // namespace quillex::app
