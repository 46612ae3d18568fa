// The pointer kinds as Qt's cursors.

#include "Quillex5/platform/pointers.hpp"

namespace quillex::app {

QCursor cursor_of(Pointer pointer) {
  switch (pointer) {
    case Pointer::resize:
      return QCursor(Qt::SizeFDiagCursor);
    case Pointer::resize_leading:
      return QCursor(Qt::SizeBDiagCursor);
    case Pointer::arrow:
      return QCursor(Qt::ArrowCursor);
    case Pointer::open_hand:
      return QCursor(Qt::OpenHandCursor);
    case Pointer::closed_hand:
      return QCursor(Qt::ClosedHandCursor);
  }
  // Reached only by a value outside the enumeration, such as a cast integer. With no default case
  // in the switch, compilers can warn when a new kind is left out.
  return QCursor(Qt::ArrowCursor);
}

}  // namespace quillex::app
