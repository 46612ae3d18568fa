#pragma once

// The bar above the statistics cards: the period picker, how many cards the statistics cover, and the button
// that opens the review of what the fields hold. It takes the first of its arrangements that fits its width
// (segmented picker in a row, segmented picker over the rest, menu picker in a row, all stacked under the
// menu picker); a still picture shows the period's name and the count alone. Choosing a period saves it in
// the source's view settings and computes the statistics again.

#include <QWidget>
#include <memory>
#include <vector>

#include "Quillex5/model/statistics/statistics_formats.hpp"
#include "Quillex5/ui/statistics/stats_parts.hpp"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;

namespace quillex::app {

class StatsPeriodBar final : public QWidget {
 public:
  explicit StatsPeriodBar(StatsParts parts);
  // Reads the period and the count again.
  void refresh();
  void set_still(bool still);

  statistics_formats::PeriodBarLayout arrangement() const { return arrangement_; }
  QComboBox* menu() const { return menu_; }
  const std::vector<QAbstractButton*>& segments() const { return segments_; }
  QPushButton* fields_button() const { return fields_; }
  QLabel* count() const { return count_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, heightForWidth(200)}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Placed {
    statistics_formats::PeriodBarLayout arrangement{};
    std::vector<std::pair<QWidget*, QRect>> frames;
    int height = 0;
  };
  Placed place(int width) const;
  void choose(std::size_t period);

  StatsParts parts_;
  bool still_ = false;
  statistics_formats::PeriodBarLayout arrangement_{};
  QWidget* segmented_ = nullptr;
  QButtonGroup* group_ = nullptr;
  std::vector<QAbstractButton*> segments_;
  QComboBox* menu_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* count_ = nullptr;
  QPushButton* fields_ = nullptr;
};

}  // namespace quillex::app
