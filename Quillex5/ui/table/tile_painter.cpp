// A tile's drawing.

#include "Quillex5/ui/table/tile_painter.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmapCache>
#include <cmath>

#include "Quillex5/platform/qt_pictures.hpp"
#include "Quillex5/ui/icons.hpp"

namespace quillex::app::tile_painter {
namespace {

// Draws a tile in layers: a tint or border, the picture area, then a title with an optional detail
// line under it. The picture itself comes from a callback, so the layout knows nothing of cards,
// images or symbols. For a card, the callback's work is a lookup that ends in a symbol, a fitted
// image or an empty area. Scaled images sit in Qt's application-wide pixmap cache, shared by
// whatever paints the same image at the same pixel size.
constexpr int tile_text_height = 36;

void fill_rounded(QPainter& painter, const QRectF& box, double radius, const QColor& colour) {
  QPainterPath path;
  path.addRoundedRect(box, radius, radius);
  painter.fillPath(path, colour);
}

QColor with_alpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

}  // namespace

void paint(QPainter& painter, const QRect& box, const QPalette& palette, const Tile& tile,
           const std::function<void(QPainter&, const QRectF&)>& picture) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = palette.color(QPalette::Highlight);
  const QRectF outer(box);
  // Selection wins over holding: a tile that is both gets the stronger tint and no border.
  if (tile.selected || tile.holding)
    fill_rounded(painter, outer, 8, with_alpha(accent, tile.selected ? 0.15 : 0.07));
  if (tile.holding && !tile.selected) {
    painter.setPen(QPen(with_alpha(accent, 0.6), 1.5));
    // The inset is half the pen's width, so the whole stroke falls inside the box.
    painter.drawRoundedRect(outer.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
  }
  const QRectF inner = outer.adjusted(4, 4, -4, -4);
  // A box of 160 by 180 leaves an inner 152 by 172 and a picture area 130 high (172 - 6 - 36). A
  // box too low for the text gets an area of height 0, not a negative one.
  const QRectF area(inner.left(), inner.top(), inner.width(),
                    std::max(0.0, inner.height() - 6 - tile_text_height));
  if (tile.tray) fill_rounded(painter, area, 6, with_alpha(palette.color(QPalette::Text), 0.06));
  picture(painter, area);

  QFont callout = painter.font();
  const QFontMetrics title_metrics(callout);
  const QRectF text(inner.left(), area.bottom() + 6, inner.width(), tile_text_height);
  const int lines = tile.detail ? 1 : 2;
  // Elided to the length of all its lines together: with a text width of 152 that is 140 for one
  // line, 280 for two. Wrapping at words can still need a further line, which the height limit
  // below cuts off.
  const QString title =
      title_metrics.elidedText(tile.title, Qt::ElideRight, static_cast<int>(text.width() - 12) * lines);
  QRectF title_box = title_metrics.boundingRect(QRect(0, 0, static_cast<int>(text.width() - 12), 1000),
                                                Qt::AlignHCenter | Qt::TextWordWrap, title);
  title_box.setHeight(std::min(title_box.height(), static_cast<double>(title_metrics.lineSpacing() * lines)));
  title_box.moveTo(text.center().x() - title_box.width() / 2, text.top());
  // The 6 added on each side is the 12 the title's width was reduced by, so the backdrop of a full
  // line stays within the text's width.
  if (tile.selected) fill_rounded(painter, title_box.adjusted(-6, -2, 6, 2), 4, accent);
  painter.setPen(tile.selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
  painter.drawText(title_box, Qt::AlignHCenter | Qt::TextWordWrap, title);
  if (tile.detail) {
    QFont caption = callout;
    caption.setPointSizeF(callout.pointSizeF() * 0.85);
    painter.setFont(caption);
    painter.setPen(palette.color(QPalette::PlaceholderText));
    const QRectF detail(text.left(), title_box.bottom() + 3, text.width(),
                        text.bottom() - title_box.bottom() - 1);
    painter.drawText(
        detail, Qt::AlignHCenter | Qt::AlignTop,
        QFontMetrics(caption).elidedText(*tile.detail, Qt::ElideRight, static_cast<int>(detail.width())));
  }
  painter.restore();
}

void paint_card(QPainter& painter, const QRectF& area, const QPalette& palette,
                const std::map<std::string, std::string>& images, TilePictures& pictures,
                const std::string& card, int pixels) {
  const auto name = images.find(card);
  if (name == images.end()) return paint_symbol(painter, area, palette, "photo");
  if (const auto picture = pictures.picture(name->second, pixels))
    paint_fitted(painter, area.adjusted(4, 4, -4, -4), image_of(*picture));
}

// A picture is scaled once for the size it is shown at: painting the same tile again, as scrolling does on
// every frame, is then a plain copy.
void paint_fitted(QPainter& painter, const QRectF& box, const QImage& image) {
  // `fitted` is in logical units, `pixels` in device pixels: an image of 400 by 200 in a box of
  // 100 by 80 fits as 100 by 50, and at ratio 2 is scaled to 200 by 100.
  const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QSize pixels = (fitted * ratio).toSize();
  if (pixels.isEmpty()) return;
  const QString key =
      QStringLiteral("tile:%1:%2x%3").arg(image.cacheKey()).arg(pixels.width()).arg(pixels.height());
  QPixmap scaled;
  if (!QPixmapCache::find(key, &scaled)) {
    // The proportions are already in `pixels`; keeping them a second time could round to another
    // size than the key names.
    scaled = QPixmap::fromImage(image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QPixmapCache::insert(key, scaled);
  }
  // Set after the lookup because the key leaves the ratio out: a cached pixmap may have been made
  // for a screen of another ratio.
  scaled.setDevicePixelRatio(ratio);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(QPointF(std::round(box.center().x() - fitted.width() / 2),
                             std::round(box.center().y() - fitted.height() / 2)),
                     scaled);
  painter.restore();
}

void paint_symbol(QPainter& painter, const QRectF& area, const QPalette& palette, const char* symbol) {
  const int side = 28;
  const QColor faint = with_alpha(palette.color(QPalette::Text), 0.3);
  const QPixmap pixmap = icons::icon(symbol, faint, side).pixmap(side, side);
  painter.drawPixmap(QPointF(area.center().x() - side / 2.0, area.center().y() - side / 2.0), pixmap);
}

}  // namespace quillex::app::tile_painter
