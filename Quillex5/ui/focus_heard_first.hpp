#pragma once

// A screen reader takes the first event of a control for its focus. A text line that Tab reaches selects its
// text, and one that the focus leaves drops its selection, each sending its caret and selection events
// before Qt tells that the focus moved: the reader then speaks a selection ("Text unselected.") where it
// should name the control. Here a line takes the focus as a plain one and selects all of its text once the
// focus has been told, and keeps its selection as the focus leaves, as a desktop's entries do.
//
// A field filled while it is not yet shown (a page being built) sends its caret and text events too, which
// the reader takes in only later: by then the field has the focus, and the reader makes that caret move its
// focus, unspoken. Nothing of the text of a widget out of sight reaches the reader.
//
//   FocusHeardFirst focus;   // for the program's life, beside its windows

#include <QAccessible>
#include <QObject>

namespace quillex::app {

class FocusHeardFirst final : public QObject {
 public:
  FocusHeardFirst();
  ~FocusHeardFirst() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static void pass_on(QAccessibleEvent* event);

  // The handler of accessibility events this one passes them on to: none, the platform's bridge.
  QAccessible::UpdateHandler next_ = nullptr;
  inline static FocusHeardFirst* installed_ = nullptr;
};

}  // namespace quillex::app
