#pragma once

// The pointer kinds the views set over what they let the user move or resize, as Qt's cursors.
//
//   picture->setCursor(cursor_of(Pointer::open_hand));

#include <QCursor>

namespace quillex::app {

// `resize` over a handle at the bottom-right corner, `resize_leading` at the bottom-left one.
enum class Pointer { resize, resize_leading, arrow, open_hand, closed_hand };

QCursor cursor_of(Pointer pointer);

}  // namespace quillex::app
