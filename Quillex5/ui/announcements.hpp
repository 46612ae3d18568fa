#pragma once

// A message the user must notice though it takes no focus (a card put in the trash, a refused sign-in, the
// passing toast, a new sync status) is told to a screen reader as a notification of its window coming into
// view, which it speaks at once, in the words shown. Each call is spoken, the same message again too.
//
//   announce(*this, q(phrases::status_trashed(1)));

class QString;
class QWidget;

namespace quillex::app {

// Tells the message from the window of `within`.
void announce(QWidget& within, const QString& message);

}  // namespace quillex::app
