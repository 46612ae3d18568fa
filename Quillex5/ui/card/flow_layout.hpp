#pragma once

// Rows of widgets that wrap at the available width, each at its ideal size, with one spacing between
// neighbours and between rows; a widget wider than the width takes a row of its own. Without a width, rows
// are laid out 400 points wide.

#include <QLayout>
#include <vector>

namespace quillex::app {

class FlowLayout final : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent = nullptr, int spacing = 4);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override { items_.push_back(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override;
  // Removes and deletes every widget.
  void clear();

 private:
  // The height the rows take in `rect`, placing the widgets when asked.
  int place(const QRect& rect, bool apply) const;

  int gap_;
  std::vector<QLayoutItem*> items_;
};

}  // namespace quillex::app
