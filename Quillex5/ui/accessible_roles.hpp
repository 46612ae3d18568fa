#pragma once

// What a screen reader hears of a widget whose class alone says too little: a top-level widget that is a
// window of its own, a picture, an image that only decorates, and a button whose menu opens at a press.
//
//   accessible_roles::window(*this);          // in the constructor of a top-level QWidget
//   accessible_roles::picture(*view);        // a painted image, named by its title
//   accessible_roles::panel(*pane);          // a region Tab stops on as a whole
//   accessible_roles::decoration(*icon);     // a symbol beside a text that says the same
//   accessible_roles::menu_button(*plus);    // its ShowMenu action opens the menu, as a click does
//   accessible_roles::link(*licence);        // a label of links, heard as a link that its press opens
//   accessible_roles::group(*picker);        // controls heard together under one name, a pane's views
//   accessible_roles::choice(*table);        // one of buttons of which one only is down
//   accessible_roles::button(*well, press);  // a painted control whose keys act, heard as a button
//   accessible_roles::clear_button(*search); // the field's clear button, heard by what it does
//   accessible_roles::folding(*tree);        // each row folded or unfolded is heard collapsed or expanded
//   accessible_roles::replace(*row, own);    // an interface of the widget's own, as a rating's slider
//   accessible_roles::install();             // once, before the first window: the classes heard anew

#include <functional>

class QAbstractButton;
class QAccessibleInterface;
class QLabel;
class QLineEdit;
class QToolButton;
class QTreeView;
class QWidget;

namespace quillex::app::accessible_roles {

void window(QWidget& widget);
void picture(QWidget& widget);
// A region read as one whole, as the card pane when Tab stops on it.
void panel(QWidget& widget);
void decoration(QWidget& widget);
void menu_button(QToolButton& button);
void link(QLabel& label);
// One of checkable buttons of which one only is down, heard as a radio button of its group.
void choice(QAbstractButton& button);
// Controls that make one value together, named as that value (the view buttons of a pane).
void group(QWidget& widget);
// A control drawn by the widget itself, whose press does what its keys do.
void button(QWidget& widget, std::function<void()> press);
// Shows the field's clear button, named "Clear the search": Qt's own has no text.
void clear_button(QLineEdit& field);
// Tells screen readers each row of the tree that folds or unfolds, as the row's expanded state changing and
// in words ("Lists, collapsed"): Qt's tree tells them nothing of it.
void folding(QTreeView& tree);
// Every stack of pages is heard as the plain container it is: Qt's "layered pane", which a reader says before
// each control inside it, names nothing the user meets; and an item that opens a submenu says so.
void install();
// Gives the widget an interface of its own in place of the one Qt made for its class.
void replace(QWidget& widget, QAccessibleInterface* own);

}  // namespace quillex::app::accessible_roles
