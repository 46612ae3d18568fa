#pragma once

// The cards of the statistics pane: the frame every card shares (title, field menu, caption of the fields
// it reads) and the drawn contents, each reading the window's statistics when it paints. A drawn element that
// stands for cards chooses them on a click and says so in its tooltip.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/ui/motion_frames.hpp"
#include "Quillex5/ui/statistics/stats_parts.hpp"

class QLabel;
class QToolButton;

namespace quillex::app {

// A content drawn with QPainter whose height follows its width. What moves (a figure rolling, bars growing)
// follows the window's clock and is drawn again each frame until it settles; calm (the desktop's reduced
// motion, or a still picture) draws the final state at once.
class PaintedContent : public QWidget {
 public:
  explicit PaintedContent(StatsParts parts);
  // A still picture: every change drawn in its final state.
  void set_still(bool still) { still_ = still; }
  bool moving() const { return frames_.running(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return content_height(width); }
  QSize sizeHint() const override { return {340, content_height(340)}; }

 protected:
  // Something of the content that takes the pointer: a click chooses `cards` (when there are any) or runs
  // `action`.
  struct Hit {
    QRect rect;
    std::string key;
    // The cards a click chooses: by id, or as positions in the cards the report was computed over.
    std::vector<std::string> cards;
    QString help;
    std::function<void()> action;
    Statistics::CardPositions positions;
  };

  virtual int content_height(int width) const = 0;
  virtual void draw(QPainter& painter, int width) = 0;
  SourceStatistics& statistics() const { return *parts_.statistics; }
  const Statistics::Report& report() const;
  std::string currency() const;
  // The key of the element under the pointer, empty when none.
  const std::string& hovered() const { return hovered_; }
  void add_hit(Hit hit) { hits_.push_back(std::move(hit)); }
  // A line of secondary text: what a card says when its list is empty.
  int draw_note(QPainter& painter, int y, int width, const QString& text, bool secondary = true);
  QColor accent() const;
  QColor secondary() const;
  // A signal colour (a gain, a loss, a late loan) as it reads as text on the card.
  QColor signal(const QColor& colour) const;
  std::int64_t now() const;
  bool calm() const;
  // Draws again at the next frame while something moves.
  void keep_moving(bool moving);

  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

  StatsParts parts_;

 private:
  const Hit* hit_at(QPoint point) const;

  std::vector<Hit> hits_;
  std::string hovered_;
  bool still_ = false;
  // Whether the last picture drawn still moved.
  bool moved_ = false;
  MotionFrames frames_;
};

// The frame of a card: its title, the menu of the fields its measures read, the caption and the content.
class StatsCard final : public QWidget {
 public:
  StatsCard(StatsParts parts, std::function<QString()> title, std::vector<Statistics::Measure> measures,
            QWidget* content);
  // Reads the title and caption again.
  void refresh();
  QToolButton* field_menu() const { return menu_button_; }
  QWidget* content() const { return content_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void fill_menu();

  StatsParts parts_;
  std::function<QString()> title_text_;
  std::vector<Statistics::Measure> measures_;
  QLabel* title_ = nullptr;
  QLabel* caption_ = nullptr;
  QToolButton* menu_button_ = nullptr;
  QWidget* content_ = nullptr;
};

// The contents, by card.
enum class StatsContentKind {
  Hero,
  Remarks,
  Calendar,
  Curve,
  Series,
  People,
  Decades,
  Split,
  Top,
  Loans,
  Fill
};
PaintedContent* make_stats_content(StatsContentKind kind, const StatsParts& parts);

}  // namespace quillex::app
