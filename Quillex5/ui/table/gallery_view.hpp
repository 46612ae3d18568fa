#pragma once

// The gallery of a pane: the cards shown, or the groups of a grouped pane, as a cover flow with a caption
// under the middle item. It keeps the middle on the window's chosen card; clicks, the wheel and the
// arrow keys choose, a double click opens a card in the floating panel or a group in its bubble, and the
// context menu acts on the chosen cards. The motion and geometry are the model's ribbon; this draws it.

#include <QPixmap>
#include <QTransform>
#include <QWidget>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "Quillex5/model/images/cover_ribbon.hpp"
#include "Quillex5/model/table/thumbnail_tiles.hpp"
#include "Quillex5/ui/images/tile_pictures.hpp"
#include "Quillex5/ui/motion_frames.hpp"
#include "Quillex5/ui/table/pane_views.hpp"

class QLabel;
class QMenu;
class QSpacerItem;

namespace quillex::app {

class GroupBubble;

class GalleryView final : public QWidget {
 public:
  GalleryView(const PaneViews& views, int pane, QWidget* parent = nullptr);
  ~GalleryView() override;
  const cover_ribbon::Ribbon& ribbon() const { return ribbon_; }
  const thumbnail_tiles::GridItems& items() const { return items_; }
  QLabel* caption_title() const { return title_; }
  QLabel* caption_details() const { return details_; }
  GroupBubble* bubble() const { return bubble_; }
  // How much of the list shown before the last new one still shows over it, 0 once the cross-fade is over.
  double fading() const;
  TilePictures& pictures() { return *pictures_; }
  double side() const;
  // Chooses the item at that index and glides to it.
  void move_to(int index);
  // The menu of the cover at that point, which it chooses first; none off the covers.
  QMenu* menu_at(const QPoint& at);
  // The title of the item at that index (a card's title, a group's name), and where its cover is drawn
  // (empty while it is out of view): what screen readers say of it.
  std::string item_title(std::size_t index) const;
  QRect item_rect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // `items_changed`: the rows or groups may have changed, not only the choice.
  void follow(bool items_changed = true);
  void show_caption();
  void animate();
  void keep_former();
  void paint_covers(QPainter& painter);
  void paint_cover(QPainter& painter, const QImage& image, double side, double shading, bool left);
  static QTransform cover_transform(const cover_ribbon::Placement& placement);
  QRect covers_box() const;
  void paint_edges(QPainter& painter);
  void place_bubble();
  std::optional<int> item_at(const QPoint& at) const;
  QImage cover_of(std::size_t index, int pixels);

  PaneViews views_;
  int pane_;
  thumbnail_tiles::GridItems items_;
  cover_ribbon::Ribbon ribbon_;
  thumbnail_tiles::ItemsFollower follower_;
  std::int64_t lists_ = 0;
  std::int64_t version_ = 0;
  std::unique_ptr<TilePictures> pictures_;
  // The pile of each group's covers, made once per group and size.
  std::map<std::pair<std::string, int>, QImage> piles_;
  // The reflection of each picture shown, by its image and size; what a frame did not draw is dropped.
  using ReflectionKey = std::tuple<qint64, double, double>;
  std::map<ReflectionKey, QImage> reflections_;
  std::set<ReflectionKey> shown_reflections_;
  QLabel* title_ = nullptr;
  QLabel* details_ = nullptr;
  // The room under the caption.
  QSpacerItem* lift_ = nullptr;
  QMenu* menu_ = nullptr;
  GroupBubble* bubble_ = nullptr;
  double wheel_ = 0;
  // The list shown before a new one, fading out over it.
  QPixmap former_;
  MovingValue fade_;
  MotionFrames frames_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
