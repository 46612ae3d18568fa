/*
 * Decides how a view's selection is coloured with and without the keyboard's focus, and gives an
 * arrow key something to choose when nothing is selected. `show` rewrites the palette of one style
 * option while an item is painted, taking the unfocused fill from `muted`; `choose_place` acts on
 * the view itself from its key handler. Neither keeps any state between calls.
 */
#include "Quillex5/ui/selection_focus.hpp"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStyleOptionViewItem>

#include "Quillex5/ui/colours.hpp"

namespace quillex::app::selection_focus {

namespace {

constexpr double muted_share = 0.16;

}  // namespace

QColor muted(const QPalette& palette, QPalette::ColorGroup group) {
  QColor fill =
      colours::mixed(palette.color(group, QPalette::Base), palette.color(group, QPalette::Text), muted_share);
  // The fill is made opaque, whatever alpha the two palette colours brought into the mix.
  fill.setAlphaF(1);
  return fill;
}

void show(QStyleOptionViewItem& option, bool focused) {
  QPalette& palette = option.palette;
  // Both colours are read before the loop, which overwrites the Active group on its first pass.
  // The Inactive group then gets the same accent in a focused view.
  const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
  const QColor on_accent = palette.color(QPalette::Active, QPalette::HighlightedText);
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Highlight, focused ? accent : muted(palette, group));
    palette.setColor(group, QPalette::HighlightedText,
                     focused ? on_accent : palette.color(group, QPalette::Text));
  }
}

bool choose_place(QAbstractItemView& view, const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
      break;
    default:
      return false;
  }
  // Keypad arrows carry KeypadModifier and still count as plain; Shift, Ctrl or another modifier
  // leaves the key to the view.
  if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  const QItemSelectionModel* chosen = view.selectionModel();
  const QModelIndex place = view.currentIndex();
  if (!chosen || chosen->hasSelection() || !place.isValid()) return false;
  // The same index again: Qt's view chooses it by its own selection rules.
  view.setCurrentIndex(place);
  // Asked again because a view whose selection mode allows no selection stays empty: false then
  // lets the caller handle the key as usual.
  return chosen->hasSelection();
}

}  // namespace quillex::app::selection_focus
