#pragma once

// The statistics pane of a collection window, shown in place of its panes: a progress indicator until the
// first report, then a scrolling column of the period bar, the hero card, the remarks, the cards spread over
// as many columns as the width allows, and the loans and fill cards under their heading. Every figure,
// text and share comes from the window's statistics part; the cards only draw them with QPainter.

#include <QWidget>
#include <memory>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/ui/statistics/stats_parts.hpp"

class QStackedLayout;
class QScrollArea;

namespace quillex::app {

class StatsContent;

class StatsView final : public QWidget {
 public:
  explicit StatsView(StatsParts parts);
  // The column of cards, once a report is there.
  StatsContent* content() const { return content_; }
  // A still picture: every card drawn in its final state, the period bar without its controls.
  void set_still(bool still);
  // Whether a figure or a bar is still on its way.
  bool moving() const;

 private:
  void refresh();

  StatsParts parts_;
  QStackedLayout* pages_ = nullptr;
  QWidget* progress_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  StatsContent* content_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

// Places its children in columns at least `minimum` wide, each child going to the shortest column.
class CardColumns final : public QWidget {
 public:
  CardColumns(int minimum, int spacing);
  void add(QWidget* card);
  // Places the cards again, after their heights changed.
  void relayout();
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {minimum_, heightForWidth(minimum_)}; }
  // The number of columns at a width.
  static int columns(int width, int minimum, int spacing);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<QRect> frames(int width) const;

  int minimum_;
  int spacing_;
  std::vector<QWidget*> cards_;
};

}  // namespace quillex::app
