#pragma once

// The card of one collection model (or of the empty collection) in the new collection sheet's grid: its
// picture on a soft gradient, its title and a two-line detail, in a rounded frame that lifts under the
// pointer and wears the accent border and a check mark when chosen. Hovering and choosing ease in over
// 0.15 s. Drawn by a delegate over an icon-mode list whose items carry the roles below, in a grid.

#include <QHash>
#include <QImage>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStyledItemDelegate>

#include "Quillex5/model/motion.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/ui/motion_frames.hpp"

class QAbstractItemView;

namespace quillex::app::model_card {

// The card's least and most widths: a card is as wide as its column of the grid. The height of its picture
// area; its text area is as high as its fonts ask.
inline constexpr int kWidth = 190;
inline constexpr int kMostWidth = 240;
inline constexpr int kPictureHeight = 140;

// A card item: the title as its text (read by accessibility with the detail), the detail and the picture in
// roles of their own. A null picture gives the dashed placeholder.
QListWidgetItem* add(QListWidget& list, const QString& title, const QString& detail, const QImage& picture);

class Delegate;

// The cards in a grid whose columns share its width: as many as it holds at the cards' least width, each then
// as wide as a share of it, up to the most; cards 18 points apart, the grid 24 points from its sides and 8
// from its ends, scrolling down.
class Grid final : public QListWidget {
 public:
  explicit Grid(Scheduling scheduling, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // With no card chosen, the first arrow chooses the card holding the keyboard place (the first one when the
  // grid takes the focus) rather than the one after it.
  void keyPressEvent(QKeyEvent* event) override;
  // The scroll bar stands only while the cards run past the grid's height. Its going widens the room, which
  // only shortens the rows, and its coming narrows it, which only lengthens them: neither undoes the other.
  void updateGeometries() override;

 private:
  void fit();

  Delegate* delegate_;
};

class Delegate final : public QStyledItemDelegate {
 public:
  // Eases on the window's clock, as every screen's motion does; at once when the desktop reduces motion.
  Delegate(QAbstractItemView& view, Scheduling scheduling);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The width of every card, from the least to the most.
  int card_width() const { return card_width_; }
  void set_card_width(int width);

  // How far a card has eased into its hovered and chosen looks, from 0 to 1.
  double hovered(const QModelIndex& index) const;
  double chosen(const QModelIndex& index) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Looks {
    MovingValue hovered;
    MovingValue chosen;
  };
  void ease(const QModelIndex& index, bool hovered, bool chosen);
  void follow_pointer(const QPoint& at);

  QAbstractItemView& view_;
  QWidget* viewport_;
  int card_width_ = kWidth;
  QPersistentModelIndex under_pointer_;
  QSet<QPersistentModelIndex> chosen_;
  QHash<QPersistentModelIndex, Looks> looks_;
  MotionFrames frames_;
};

}  // namespace quillex::app::model_card
