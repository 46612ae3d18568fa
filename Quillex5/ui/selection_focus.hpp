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

#include <QColor>
#include <QPalette>

class QStyleOptionViewItem;

namespace quillex::app::selection_focus {

// The fill of a chosen row while its view is without the focus, for that colour group: the base a little of
// the way to the text, which the text stays readable on.
QColor muted(const QPalette& palette, QPalette::ColorGroup group);
// Gives the option the chosen rows' colours of a view with or without the focus, in every colour group.
void show(QStyleOptionViewItem& option, bool focused);

}  // namespace quillex::app::selection_focus
