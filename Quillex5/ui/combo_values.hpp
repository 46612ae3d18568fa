#pragma once

// A screen reader reads the value of a choice (a combo box whose entries cannot be typed) as its text, which
// Qt's own reading does not give: the choice is heard by its label alone ("Language combo box."), its value
// made its name. Installed once, every such choice is heard by its label as its name and its current entry
// as its value and its text, and still opens its list by its press.
//
//   combo_values::install();   // once, before the first window

namespace quillex::app::combo_values {

void install();

}  // namespace quillex::app::combo_values
