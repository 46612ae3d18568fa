#pragma once

// Secondary texts (hints, counts, captions) are drawn in the palette's placeholder colour. A colour scheme
// that sets the text and base colours but not that one (a dark scheme read by Qt) leaves Qt's light default,
// nearly invisible on a dark base: such a colour is derived from the scheme's own text and base instead.

#include <QApplication>
#include <QPalette>

namespace quillex::app {

// The contrast of a colour drawn over an opaque one, from 1 (none) to 21, as WCAG measures it; the colour's
// alpha is composed over the other first.
double contrast_over(const QColor& colour, const QColor& under);
// The palette with, in each colour group, a placeholder colour of at least 3:1 against its base: the one it
// has when it reaches that, else its text colour mixed 40 % of the way to its base.
QPalette with_readable_secondary_text(QPalette palette);
// Gives the application that palette now, and again whenever the desktop's palette changes.
void keep_secondary_text_readable(QApplication& app);

// What a signal colour must reach over what it is drawn on: a text 4.5:1, a mark (a sign, a border) 3:1.
inline constexpr double kLegibleText = 4.5;
inline constexpr double kVisibleMark = 3.0;

// A signal colour (a failure's red, a gain's green, a warning's orange) as it reads over `under`: as it is
// when it reaches `needed` there, which keeps most of the look it was chosen for; else moved just enough to
// reach it, keeping its hue. On a light window it is darkened (every channel scaled down alike), on a dark
// one
// (`text` lighter than `under`) mixed towards `text`: the red turns darker or lighter and stays a red.
QColor readable_signal(const QColor& colour, const QColor& under, const QColor& text,
                       double needed = kLegibleText);
// That colour as it reads over each colour a palette's widgets are drawn on: its window, base and alternate
// base.
QColor signal_on_palette(const QPalette& palette, const QColor& colour, double needed = kLegibleText);
// That colour as it reads over the window and base colours (a pane it may sit on) of the widget's parent.
QColor signal_on_window(const QWidget& widget, const QColor& colour, double needed = kLegibleText);
// Writes the widget's text in that signal colour, readable over its window's colour.
void show_in_signal_colour(QWidget& widget, const QColor& colour);

}  // namespace quillex::app
