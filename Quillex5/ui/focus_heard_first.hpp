#pragma once

// A screen reader takes the first event of a control for its focus. A text line that Tab reaches selects its
// text, and one that the focus leaves drops its selection, each sending its caret and selection events
// before Qt tells that the focus moved: the reader then speaks a selection ("Text unselected.") where it
// should name the control. Here a line takes the focus as a plain one and selects all of its text once the
// focus has been told, and keeps its selection as the focus leaves, as a desktop's entries do.
//
//   FocusHeardFirst focus;   // for the program's life, beside its windows

#include <QObject>

namespace quillex::app {

class FocusHeardFirst final : public QObject {
 public:
  FocusHeardFirst();
  ~FocusHeardFirst() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace quillex::app
