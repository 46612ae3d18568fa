// Stored pictures decoded by Qt's image readers.

#include "Quillex5/platform/qt_pictures.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>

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

}  // namespace

std::shared_ptr<const Picture> decode_picture(const std::string& bytes, int side) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (side > 0 && size.isValid() && std::max(size.width(), size.height()) > side)
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
  QImage image = reader.read();
  if (image.isNull()) return nullptr;
  if (side > 0 && std::max(image.width(), image.height()) > side)
    image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return std::make_shared<QtPicture>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

const QImage& image_of(const Picture& picture) { return static_cast<const QtPicture&>(picture).image(); }

}  // namespace quillex::app
