#pragma once

// The card area of a collection window: the cards (search field and table) on the left, the card pane on
// the right, and between them the edge the user drags to resize the pane, within bounds, the width kept for
// every window. It also brings the window its card commands (Edit ▸ Undo and Redo named after the step, New
// Card, Edit or Done) and the passing message over its content.
//
//   split->addWidget(new CardArea(*this, model_, library_->defaults(), cards));

#include <QLabel>
#include <QMainWindow>
#include <QWidget>
#include <memory>
#include <vector>

#include "Quillex5/model/card/card_geometry.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/store/undo_manager.hpp"

class QAction;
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

// The passing message of a window: the model's toast in a capsule near the bottom, clicks going through.
class ToastLabel final : public QLabel {
 public:
  ToastLabel(std::shared_ptr<AppModel> model, QWidget* over);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  void place();

  std::shared_ptr<AppModel> model_;
  QWidget* over_;
  QGraphicsOpacityEffect* fade_ = nullptr;
  QPropertyAnimation* fading_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

class CardArea final : public QWidget {
 public:
  // The user default that keeps the card pane's width.
  static constexpr const char* width_key = "cardWidth";

  CardArea(QMainWindow& window, std::shared_ptr<AppModel> model,
           std::shared_ptr<core_services::Preferences> defaults, QWidget* cards);

  CardPane* pane() const { return pane_; }
  PaneEdge* edge() const { return edge_; }
  // The pane's width shown: the width kept, bounded by this area's width.
  double card_width() const { return shown_; }
  // Bounds the proposal against this area's width, shows it and keeps it.
  void propose_width(double proposed);
  QAction* undo_action() const { return undo_; }
  QAction* redo_action() const { return redo_; }
  QAction* new_card_action() const { return new_card_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void add_commands(QMainWindow& window);
  void show_undo_names();
  // Several families could take a new card: a menu asks which.
  void ask_new_card_family();
  void apply_width();
  double detail_width() const;

  std::shared_ptr<AppModel> model_;
  std::shared_ptr<core_services::Preferences> defaults_;
  // The window's undo stack when nothing else gave the window one.
  std::shared_ptr<core_services::UndoManager> own_undo_;
  CardPane* pane_ = nullptr;
  PaneEdge* edge_ = nullptr;
  // The width kept, as the user left it; a narrower window shows less of it until it widens again.
  double width_ = default_card_width;
  double shown_ = default_card_width;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  QAction* new_card_ = nullptr;
  QAction* edit_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
