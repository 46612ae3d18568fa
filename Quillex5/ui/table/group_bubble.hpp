#pragma once

// The bubble of the open group, laid over the grid under the group's tile: the group's pile of covers, its
// name and number of cards, and the scrolling grid of its cards. A click on a card chooses it, a double
// click opens it in the floating panel, the arrow keys step through the group, and Escape or the close
// button closes the group. It changes only the window's choice, its reveal request and the open group.

#include <QFrame>
#include <QListView>
#include <memory>
#include <vector>

#include "Quillex5/model/table/thumbnail_tiles.hpp"
#include "Quillex5/ui/images/tile_pictures.hpp"
#include "Quillex5/ui/motion_frames.hpp"
#include "Quillex5/ui/table/pane_views.hpp"

class QLabel;
class QStandardItemModel;
class QToolButton;

namespace quillex::app {

class PatchworkPicture;

// The cards of the open group, each its thumbnail over its title, the chosen ones bordered. Each new list of
// cards comes in one card after the other, unless the desktop turns animations off.
class GroupCardsView final : public QListView {
 public:
  GroupCardsView(const PaneViews& views, QWidget* parent);
  void show_cards(std::vector<std::string> cards);
  // How far the card of that row has come in.
  thumbnail_tiles::Entrance entrance(int row) const;
  bool entering() const { return opened_.has_value(); }
  // Scrolls to the chosen card when it is one of these.
  void reveal_chosen();
  const std::vector<std::string>& cards() const { return cards_; }
  const std::map<std::string, std::string>& titles() const { return titles_; }
  TilePictures& pictures() { return *pictures_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit_scroll_bar();

  PaneCards pane_cards_;
  QStandardItemModel* items_ = nullptr;
  std::vector<std::string> cards_;
  std::map<std::string, std::string> titles_;
  std::unique_ptr<TilePictures> pictures_;
  // When the cards came, while they are coming in.
  std::optional<std::int64_t> opened_;
  MotionFrames frames_;
};

class GroupBubble final : public QFrame {
 public:
  GroupBubble(const PaneViews& views, Grouping::Group group, QWidget* parent);
  const Grouping::Group& group() const { return group_; }
  void set_group(Grouping::Group group);
  // Under the anchor (above it when there is no room below), within the bounds.
  void place(const QRect& anchor, const QSize& size, const QRect& bounds);
  GroupCardsView* cards() const { return cards_; }
  QToolButton* close_button() const { return close_; }
  QLabel* name() const { return name_; }

 protected:
  // A press of a mouse button in the bubble's window but outside it closes the group, unless it falls on the
  // group's own tile or cover, where the grid's or gallery's own clicks decide.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRect anchor_;
  PaneCards pane_cards_;
  Grouping::Group group_;
  PatchworkPicture* pile_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* count_ = nullptr;
  GroupCardsView* cards_ = nullptr;
  QToolButton* close_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

// Takes a bubble away, later: it may be closing from its own button.
void drop_bubble(GroupBubble*& bubble);
// The bubble of that group over `parent`: the one shown when it is the group's, else a new one.
void show_bubble(GroupBubble*& bubble, const PaneViews& views, const Grouping::Group& group, QWidget* parent);

}  // namespace quillex::app
