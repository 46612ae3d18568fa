#pragma once

// What the measurement run asks of the windows, over Qt: laying out and painting every visible window, the
// first gallery of the windows and its right arrow, the measured window's height and its card pane, a test
// picture, the main thread's CPU clock and the two pictures of the statistics. Main thread only.

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>

#include "Quillex5/model/measure/measure_run.hpp"

namespace quillex::app {

class WindowMeasureScreen final : public MeasureScreen {
 public:
  WindowMeasureScreen(QWidget* window, std::shared_ptr<AppModel> model);

  std::string host_name() const override;
  std::string date_time() const override;
  void settle() override;
  bool focus_gallery() override;
  void press_right() override;
  bool scroll_bars_take_room() const override;
  bool take_window() override;
  void set_window_height(double height) override;
  void restore_window() override;
  std::optional<CardPane> card_pane() const override;
  std::optional<std::string> test_picture(double width, double height) const override;
  std::int64_t thread_cpu_nanoseconds() const override;
  void save_statistics_pictures(const std::string& folder) override;

 private:
  QPointer<QWidget> window_;
  std::shared_ptr<AppModel> model_;
  QPointer<QWidget> gallery_;
  QPointer<QWidget> measured_;
  QRect saved_;
};

}  // namespace quillex::app
