#pragma once

// A screen reader takes the first event of a control for its focus. A text field that Tab reaches selects its
// text, and one that Tab leaves drops its selection, each sending its caret and selection events before Qt
// tells that the focus moved: the reader then speaks a caret move ("Text unselected.") where it should name
// the control. This tells the focus first, before the fields' own events; Qt's later telling is the same
// focus again, which readers pass over.
//
//   FocusHeardFirst focus;   // for the program's life, beside its windows

#include <QObject>
#include <QPointer>

class QWidget;

namespace quillex::app {

class FocusHeardFirst final : public QObject {
 public:
  FocusHeardFirst();
  ~FocusHeardFirst() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The control whose focus was told ahead of Qt, until the focus goes elsewhere.
  QPointer<QWidget> told_;
};

}  // namespace quillex::app
