#pragma once

// What a screen reader reads of a text line. Qt's own reading of a QLineEdit answers an empty run of text
// attributes, so that a reader, which speaks a line up to the end of its runs, drops its last letter
// ("Éditions Monr"); and the word at its end, which a reader asks for as Ctrl+Right reaches it, is looked for
// without end, the program no longer answering. Installed once, every text line is read whole and answers
// at its end.
//
//   line_reading::install();   // once, before the first window

namespace quillex::app::line_reading {

void install();

}  // namespace quillex::app::line_reading
