#pragma once

// The chosen rows of a list, a tree or a grid are drawn in the accent while the view has the keyboard's
// focus, and in a muted tint of the scheme's text while it does not, so that Tab into a list is seen. Qt's
// views take their selection colours from the window's state alone: every view of an active window showed
// the same accent, focused or not.
//
//   void SidebarView::initViewItemOption(QStyleOptionViewItem* option) const {
//     QTreeView::initViewItemOption(option);
//     selection_focus::show(*option, hasFocus());
//   }
//
// The views repaint themselves when the focus comes or goes, so nothing else is needed.
//
// An arrow in a view where nothing is chosen chooses the item at the keyboard's place (the first, where Qt
// puts it as the view takes the focus) instead of the one after it, which left the first out of reach:
//
//   if (selection_focus::choose_place(*this, *event)) return event->accept();

#include <QColor>
#include <QPalette>

class QAbstractItemView;
class QKeyEvent;
class QStyleOptionViewItem;

namespace quillex::app::selection_focus {

// The fill of a chosen row while its view is without the focus, for that colour group: the base a little of
// the way to the text, which the text stays readable on.
QColor muted(const QPalette& palette, QPalette::ColorGroup group);
// Gives the option the chosen rows' colours of a view with or without the focus, in every colour group.
void show(QStyleOptionViewItem& option, bool focused);
// True when the key was a plain arrow that chose the item at the keyboard's place of a view choosing nothing.
bool choose_place(QAbstractItemView& view, const QKeyEvent& event);

}  // namespace quillex::app::selection_focus
