#pragma once

// The arrow keys over the card table while several cards are chosen: up and down, without a modifier and
// with a card table of the window holding the focus, make the card one row above or below the leading card
// the only chosen card and scroll to it. With one card or none, with a modifier, or with the focus
// elsewhere, the keys go on to the focused widget as usual.

#include <QObject>

#include "Quillex5/model/table/pane_cards.hpp"

class QWidget;

namespace quillex::app {

class ArrowKeys final : public QObject {
 public:
  // Watches the application's key presses for as long as `window` lives.
  ArrowKeys(PaneCards cards, QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PaneCards cards_;
  QWidget* window_;
};

}  // namespace quillex::app
