// Stored pictures decoded by Qt's image readers.

#include "Quillex5/platform/qt_pictures.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cstring>

namespace quillex::app {
namespace {

class QtPicture final : public Picture {
 public:
  explicit QtPicture(QImage image) : image_(std::move(image)) {}
  int width() const override { return image_.width(); }
  int height() const override { return image_.height(); }
  const QImage& image() const { return image_; }

 private:
  QImage image_;
};

// The square a tile shows of a picture of that size: its middle, as tall or as wide as the picture.
QRect middle_square(QSize size) {
  const int side = std::min(size.width(), size.height());
  return {(size.width() - side) / 2, (size.height() - side) / 2, side, side};
}

// The tile of a picture already cut to its middle square at `side` (else cut and scaled here): its corners
// are cleared as a mask would cut them, with no blended edge. The pixels are written, not painted, so that
// no painter hands the work to Qt's own threads.
QImage tile_of(QImage image, int side, int corner) {
  if (image.size() != QSize(side, side))
    image = image.copy(middle_square(image.size()))
                .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainterPath round;
  round.addRoundedRect(QRectF(0, 0, side, side), corner, corner);
  const QRegion corners = QRegion(image.rect()).subtracted(QRegion(round.toFillPolygon().toPolygon()));
  for (const QRect& cleared : corners)
    for (int y = cleared.top(); y <= cleared.bottom(); ++y)
      std::memset(image.scanLine(y) + static_cast<std::size_t>(cleared.left()) * 4, 0,
                  static_cast<std::size_t>(cleared.width()) * 4);
  return image;
}

}  // namespace

std::shared_ptr<const Picture> decode_picture(const std::string& bytes, PictureShape shape) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const int side = shape.side;
  const QSize size = reader.size();
  // The middle square of a picture is the same square turned upright, and the reader cuts it before scaling.
  if (shape.corner && size.isValid()) {
    reader.setClipRect(middle_square(size));
    reader.setScaledSize(QSize(side, side));
  } else if (side > 0 && size.isValid() && std::max(size.width(), size.height()) > side) {
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) return nullptr;
  if (shape.corner) return std::make_shared<QtPicture>(tile_of(std::move(image), side, *shape.corner));
  if (side > 0 && std::max(image.width(), image.height()) > side)
    image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return std::make_shared<QtPicture>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

const QImage& image_of(const Picture& picture) { return static_cast<const QtPicture&>(picture).image(); }

}  // namespace quillex::app
