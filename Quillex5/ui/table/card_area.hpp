#pragma once

// The card area of a collection window: the cards (search field and table) on the left, the card pane on
// the right, and between them the edge the user drags to resize the pane, within bounds, the width kept for
// every window. The window shows the pane while it has a card to show. Also the passing message over the
// window's content.
//
//   split->addWidget(new CardArea(cards, new CardPane(model), library_->defaults()));

#include <QLabel>
#include <QWidget>
#include <limits>
#include <memory>
#include <vector>

#include "Quillex5/model/card/card_geometry.hpp"
#include "Quillex5/model/window/writing.hpp"
#include "QuillexCore/platform/app_settings.hpp"

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace quillex::app {

class CardPane;

// The 9-point strip over the one-point line between the cards and the card pane.
class PaneEdge final : public QWidget {
 public:
  // `resize` takes each proposed width of the card pane during a drag; `width` gives the width shown.
  PaneEdge(std::function<double()> width, std::function<void(double)> resize, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {9, 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<double()> width_;
  std::function<void(double)> resize_;
  PaneEdgeDrag drag_;
  std::optional<double> pressed_at_;
};

// The passing message of a window: the toast of its writing in a capsule near the bottom, clicks going
// through. Its message is told to a screen reader each time it is announced; the window gives `announce` to
// its writing.
class ToastLabel final : public QLabel {
 public:
  ToastLabel(std::shared_ptr<const Writing> writing, QWidget* over);

  void announce(const std::string& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  void place();

  std::shared_ptr<const Writing> writing_;
  QWidget* over_;
  QGraphicsOpacityEffect* fade_ = nullptr;
  QPropertyAnimation* fading_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

class CardArea final : public QWidget {
 public:
  // The user default that keeps the card pane's width.
  static constexpr const char* width_key = "cardWidth";

  CardArea(QWidget* cards, CardPane* pane, std::shared_ptr<core_services::Preferences> defaults);

  CardPane* pane() const { return pane_; }
  PaneEdge* edge() const { return edge_; }
  // The pane's width shown: the width kept, bounded by this area's width.
  double card_width() const { return shown_; }
  // Bounds the proposal against this area's width, shows it and keeps it.
  void propose_width(double proposed);
  // The pane and its edge stand or go.
  void show_pane(bool shown);
  // The area's least width: the pane at its least, the edge, and the cards at what they keep beside it with
  // the edge's line (their 360 points, or the least width their contents take in the window's font).
  int least_width() const;
  // The width the window has for the area, its sidebar folded when that does not leave the area its least
  // width: narrower still, the cards yield and the pane keeps its least width whole.
  void set_room(int room);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply_width();
  void measure_cards();
  double detail_width() const;

  std::shared_ptr<core_services::Preferences> defaults_;
  QWidget* cards_ = nullptr;
  CardPane* pane_ = nullptr;
  PaneEdge* edge_ = nullptr;
  double cards_least_ = cards_and_edge_width;
  int room_ = std::numeric_limits<int>::max();
  // The width kept, as the user left it; a narrower window shows less of it until it widens again.
  double width_ = default_card_width;
  double shown_ = default_card_width;
};

}  // namespace quillex::app
