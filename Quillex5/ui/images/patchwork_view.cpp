// Drawing the pile of cover images.

#include "Quillex5/ui/images/patchwork_view.hpp"

#include <QPainter>
#include <QPainterPath>

#include "Quillex5/model/images/patchwork.hpp"
#include "Quillex5/platform/qt_pictures.hpp"

namespace quillex::app::patchwork_view {

// Each place gives its image's centre, size and angle as shares of the box. The painter moves to
// that centre and turns there, so the image is drawn around the origin. A 400 by 200 image with a
// place size of 0.5 in a 100 by 100 box gets a 50 by 50 frame, is fitted to 50 by 25 and drawn
// from (-25, -12.5).
void paint(QPainter& painter, const QRectF& box, const std::vector<QImage>& images, std::string_view seed) {
  const auto places = patchwork::places(static_cast<int>(images.size()), seed);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  for (std::size_t at = 0; at < places.size(); ++at) {
    const QImage& image = images[at];
    // The places were computed for the full count, so skipping a null image leaves the others
    // where they are.
    if (image.isNull()) continue;
    const patchwork::Place& place = places[at];
    const QSizeF frame(place.size * box.width(), place.size * box.height());
    const QSizeF fitted = QSizeF(image.size()).scaled(frame, Qt::KeepAspectRatio);
    painter.save();
    painter.translate(box.left() + place.x * box.width(), box.top() + place.y * box.height());
    painter.rotate(place.angle);
    const QRectF drawn(-fitted.width() / 2, -fitted.height() / 2, fitted.width(), fitted.height());
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.drawImage(drawn, image);
    painter.drawRect(drawn);
    painter.restore();
  }
  painter.restore();
}

QImage render(const std::vector<QImage>& images, std::string_view seed, double side) {
  const auto pixels = patchwork::bitmap_side(side);
  // The side must be settled before the bitmap is made: without one there is nothing to allocate.
  if (images.empty() || !pixels) return {};
  QImage bitmap(*pixels, *pixels, QImage::Format_ARGB32_Premultiplied);
  bitmap.fill(Qt::transparent);
  QPainter painter(&bitmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Mat, corners and shadow are measured in 150ths of the side, so they grow with the bitmap: at
  // 300 pixels a unit is 2 and the mat's border 6 pixels.
  const double unit = *pixels / 150.0;
  const auto places = patchwork::places(static_cast<int>(images.size()), seed);
  for (std::size_t at = 0; at < places.size(); ++at) {
    const QImage& image = images[at];
    if (image.isNull()) continue;
    const auto drawn = patchwork::drawn_size(places[at], *pixels, image.width(), image.height());
    painter.save();
    painter.translate(places[at].x * *pixels, places[at].y * *pixels);
    painter.rotate(places[at].angle);
    const QRectF picture(-drawn.width / 2, -drawn.height / 2, drawn.width, drawn.height);
    const QRectF mat = picture.adjusted(-3 * unit, -3 * unit, 3 * unit, 3 * unit);
    // A soft shadow: the mat's outline spread in a few fading rings, 1.5 units down.
    for (int ring = 5; ring >= 1; --ring) {
      const double spread = ring * unit;
      QPainterPath shadow;
      // The corner radius grows with the spread, which keeps each ring parallel to the mat's
      // outline.
      shadow.addRoundedRect(mat.translated(0, 1.5 * unit).adjusted(-spread, -spread, spread, spread),
                            2 * unit + spread, 2 * unit + spread);
      // The opacity is 30.6 / ring cut to a whole number: 6, 7, 10, 15 and 30 from the outermost
      // ring inwards. The rings overlap, so the shadow adds up and is darkest next to the mat.
      painter.fillPath(shadow, QColor(0, 0, 0, static_cast<int>(0.3 * 255 / 5 / ring * 2)));
    }
    QPainterPath frame;
    frame.addRoundedRect(mat, 2 * unit, 2 * unit);
    painter.fillPath(frame, Qt::white);
    painter.drawImage(picture, image);
    painter.restore();
  }
  return bitmap;
}

}  // namespace quillex::app::patchwork_view

namespace quillex::app {

PatchworkPicture::PatchworkPicture(std::shared_ptr<StoredImages> images, QWidget* parent)
    : QWidget(parent), pictures_(std::move(images), [this] { update(); }) {}

void PatchworkPicture::show_images(std::vector<std::string> names, std::string seed) {
  // Cut before the comparison, so that a list differing only past the limit causes no repaint.
  if (names.size() > patchwork::max_images) names.resize(patchwork::max_images);
  if (names == names_ && seed == seed_) return;
  names_ = std::move(names);
  seed_ = std::move(seed);
  update();
}

void PatchworkPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A 200 by 150 widget at pixel ratio 2 needs 168 points, 336 pixels, and loads at 384.
  const int side = picture_side(std::max(width(), height()) * 0.84, devicePixelRatioF());
  pictures_.begin_paint();
  std::vector<QImage> images;
  for (const std::string& name : names_) {
    const auto picture = pictures_.picture(name, side);
    // A picture that has not come still takes its slot as a null image, which keeps images and
    // places in step.
    images.push_back(picture ? image_of(*picture) : QImage());
  }
  pictures_.end_paint();
  patchwork_view::paint(painter, QRectF(rect()), images, seed_);
}

}  // namespace quillex::app
