#pragma once

// The bar above a pane's cards: the view picker, the statistics switch and grouping controls of the upper
// pane, the sort menu of a thumbnail pane, the thumbnail size slider of a grid and the close button of the
// lower pane. It measures its width and lays itself out by the model's step for it; every control calls an
// operation of the panes' commands on the pane's index.

#include <QWidget>
#include <memory>
#include <vector>

#include "Quillex5/model/table/pane_header.hpp"
#include "Quillex5/ui/table/pane_views.hpp"

class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QSlider;
class QToolButton;

namespace quillex::app {

class PaneHeader final : public QWidget {
 public:
  PaneHeader(const PaneViews& views, int index, QWidget* parent = nullptr);
  pane_header::Step step() const { return step_; }
  QToolButton* view_button(pane_header::PaneView view) const;
  QToolButton* statistics_switch() const { return statistics_; }
  QToolButton* group_switch() const { return group_; }
  QComboBox* group_menu() const { return group_field_; }
  QToolButton* sort_button() const { return sort_; }
  QSlider* size_slider() const { return size_; }
  QToolButton* close_button() const { return close_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void measure();
  void refresh();

  PaneCommands panes_;
  ColumnCommands columns_;
  int index_;
  pane_header::Step step_ = pane_header::Step::full;
  QHBoxLayout* row_ = nullptr;
  QButtonGroup* views_ = nullptr;
  QToolButton* view_buttons_[3] = {nullptr, nullptr, nullptr};
  QToolButton* statistics_ = nullptr;
  QToolButton* group_ = nullptr;
  QLabel* by_ = nullptr;
  QComboBox* group_field_ = nullptr;
  QToolButton* sort_ = nullptr;
  QLabel* small_photo_ = nullptr;
  QSlider* size_ = nullptr;
  QLabel* large_photo_ = nullptr;
  QToolButton* close_ = nullptr;
  bool refreshing_ = false;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
