#pragma once

// The input of a long text: plain text that wraps, 3 lines tall when empty, growing with its text as it
// wraps in the input's width up to 12 lines, then scrolling; the page around it follows the line typed on.
// Return starts a new line; Tab leaves.

#include <QPlainTextEdit>

namespace quillex::app {

class LongTextInput final : public QPlainTextEdit {
 public:
  explicit LongTextInput(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit_lines();
  void show_cursor();
};

}  // namespace quillex::app
