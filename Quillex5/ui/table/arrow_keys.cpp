// The arrow keys over the card table.
#include "Quillex5/ui/table/arrow_keys.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>

namespace quillex::app {

ArrowKeys::ArrowKeys(PaneCards cards, QWidget* window)
    : QObject(window), cards_(std::move(cards)), window_(window) {
  qApp->installEventFilter(this);
}

bool ArrowKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return false;
  if (key->key() != Qt::Key_Down && key->key() != Qt::Key_Up) return false;
  if (cards_.chosen().selected().size() < 2) return false;
  // The press reaches the filter once per widget it travels through: only the focused table's counts.
  auto* table = qobject_cast<QTableView*>(QApplication::focusWidget());
  if (!table || watched != table || table->window() != window_) return false;
  const auto row = cards_.choose_row(key->key() == Qt::Key_Down ? 1 : -1);
  if (!row) return false;
  table->scrollTo(table->model()->index(static_cast<int>(*row), 0));
  return true;
}

}  // namespace quillex::app
