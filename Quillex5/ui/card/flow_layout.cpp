// Wrapped rows of widgets.

#include "Quillex5/ui/card/flow_layout.hpp"

#include <QWidget>
#include <algorithm>

namespace quillex::app {

// Lays items out from left to right and starts a new row when the next one would pass the width.
// One walk, place(), serves both purposes: it only measures for the size questions, and it
// positions the items for setGeometry().
FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  for (QLayoutItem* item : items_) delete item;
}

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  return item;
}

QSize FlowLayout::sizeHint() const { return {400, place(QRect(0, 0, 400, 0), false)}; }

QSize FlowLayout::minimumSize() const {
  QSize least;
  for (const QLayoutItem* item : items_) least = least.expandedTo(item->minimumSize());
  return least;
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

void FlowLayout::clear() {
  while (QLayoutItem* item = takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

int FlowLayout::place(const QRect& rect, bool apply) const {
  const int width = rect.width() > 0 ? rect.width() : 400;
  int x = 0, y = 0, row = 0;
  for (QLayoutItem* item : items_) {
    // Hidden widgets take neither room nor a gap.
    if (item->widget() && item->widget()->isHidden()) continue;
    const QSize size = item->sizeHint();
    // The first item of a row is accepted whatever its width. With width 100 and gap 4, items 60
    // and 40 wide do not share a row: 64 + 40 = 104.
    if (x > 0 && x + size.width() > width) {
      y += row + gap_;
      x = 0;
      row = 0;
    }
    if (apply) item->setGeometry(QRect(rect.topLeft() + QPoint(x, y), size));
    x += size.width() + gap_;
    row = std::max(row, size.height());
  }
  return items_.empty() ? 0 : y + row;
}

}  // namespace quillex::app
