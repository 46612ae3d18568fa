#pragma once

// A ring in the accent around a widget while it holds the keyboard itself, for the stops that draw no focus
// of their own (a pane taking Tab when none of its controls does, showing only a message) or too faint a one
// to be seen (a flat tool button's tint, on a light bar or over a picture). The ring lies over the widget's
// edge, takes no click and is no part of the accessible tree.
//
//   focus_ring::show_around(*pane);   // once; the ring follows the widget's place, size and focus
//   focus_ring::ring_flat_buttons();  // once, at start-up: every flat tool button, from its first focus
//   focus_ring::cue_after_keys();     // once, at start-up: Qt's own focus drawn wherever keys bring it
//
// Qt's styles draw a control's own focus (a check box's, a radio button's, a push button's) only once Tab
// has moved it within its window: a window opened by keys (a menu's command, a shortcut, Return on a
// button) showed no focus on its first control until Tab. With the cue, a focus that comes while the
// keyboard was the last thing used is drawn as Tab's would be; a click leaves Qt's rule as it is.
//
// Main thread only.

class QWidget;

namespace quillex::app::focus_ring {

void show_around(QWidget& widget);
void ring_flat_buttons();
void cue_after_keys();

}  // namespace quillex::app::focus_ring
