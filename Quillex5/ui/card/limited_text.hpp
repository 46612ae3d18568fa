#pragma once

// A line input held within the field text limit: a change that would take its text past the limit (in UTF-8
// bytes) is refused whole, the input keeping what it had, and a red note under it says so until a change is
// taken. A plain-text input hands each change it takes to `taken`.
//
//   auto* borrower = new QLineEdit(this);
//   column->addWidget(borrower);
//   column->addWidget(limit_text(borrower));   // the note, hidden until a change is refused

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QString;

namespace quillex::app {

// Limits the input and answers its note, made hidden with the input's parent; the caller places it.
QLabel* limit_text(QLineEdit* input);
QLabel* limit_text(QPlainTextEdit* input, std::function<void(const QString&)> taken);

}  // namespace quillex::app
