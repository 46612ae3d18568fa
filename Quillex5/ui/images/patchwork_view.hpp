#pragma once

// The pile of cover images that pictures a group of cards: drawn into a rectangle by a painter (a group's
// tile, the group bubble, the card pane's view of several cards), or rendered as a square bitmap with a
// white mat and a soft shadow under each image (the gallery's covers).
//
//   patchwork_view::paint(painter, box, {first, second}, group.id);

#include <QImage>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Quillex5/ui/images/tile_pictures.hpp"

class QPainter;

namespace quillex::app::patchwork_view {

// Draws the images (a null image leaves its place empty) fitted in their places of the rectangle; only the
// first four are drawn.
void paint(QPainter& painter, const QRectF& box, const std::vector<QImage>& images, std::string_view seed);
// The bitmap of the pile, `side` pixels square (at least 16); a null image for no images or no finite side.
QImage render(const std::vector<QImage>& images, std::string_view seed, double side);

}  // namespace quillex::app::patchwork_view

namespace quillex::app {

// A pile of stored images as a widget: their thumbnails load through the window's stored images and the
// pile is drawn again as each arrives.
class PatchworkPicture final : public QWidget {
 public:
  PatchworkPicture(std::shared_ptr<StoredImages> images, QWidget* parent = nullptr);
  // The image names, in order, and the seed of their arrangement.
  void show_images(std::vector<std::string> names, std::string seed);
  const std::vector<std::string>& names() const { return names_; }
  TilePictures& pictures() { return pictures_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TilePictures pictures_;
  std::vector<std::string> names_;
  std::string seed_;
};

}  // namespace quillex::app
