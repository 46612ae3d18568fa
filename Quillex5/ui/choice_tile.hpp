#pragma once

// A painted tile that stands for one choice among several (an appearance, a symbol, a colour): a button that
// takes the focus, chosen by a click or Space (Return stays the sheet's default button's), and that screen
// readers hear as a radio button named by its choice, checked while it is the current one, whose default
// action chooses it.
//
//   auto* tile = new ChoiceTile(name, [this, id] { sheet_.choose(id); });
//   tile->set_selected(id == sheet_.current());   // as the model's choice changes
//
// The subclass paints it (`paintEvent`), with `selected()`, `hasFocus()` and `underMouse()`.

#include <QAbstractButton>
#include <functional>
#include <string>

namespace quillex::app {

class ChoiceTile : public QAbstractButton {
 public:
  ChoiceTile(const std::string& name, std::function<void()> choose, QWidget* parent = nullptr);
  void set_selected(bool selected);
  bool selected() const { return selected_; }
  void choose() { click(); }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool selected_ = false;
};

}  // namespace quillex::app
