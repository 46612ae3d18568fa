// How a widget is drawn, read back colour by colour.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <cstdlib>

namespace quillex::app::testing {

inline bool near(const QColor& at, const QColor& colour) {
  return std::abs(at.red() - colour.red()) + std::abs(at.green() - colour.green()) +
             std::abs(at.blue() - colour.blue()) <
         40;
}

// How many pixels of a widget as drawn, within a box of it (the whole by default), are near that colour.
inline int pixels_near(QWidget& widget, const QColor& colour, QRect within = {}) {
  const QImage picture = widget.grab().toImage();
  if (within.isNull()) within = picture.rect();
  int count = 0;
  for (int y = within.top(); y <= within.bottom() && y < picture.height(); ++y)
    for (int x = within.left(); x <= within.right() && x < picture.width(); ++x)
      count += near(picture.pixelColor(x, y), colour);
  return count;
}

// How many pixels near that colour lie on the band `band` pixels wide along the inside of a widget's edge, as
// its parent draws it, with what lies over the widget.
inline int edge_pixels_near(QWidget& widget, const QColor& colour, int band = 2) {
  const QImage picture = widget.parentWidget()->grab().toImage();
  const QRect box = widget.geometry();
  const QRect inside = box.adjusted(band, band, -band, -band);
  int count = 0;
  for (int y = box.top(); y <= box.bottom() && y < picture.height(); ++y)
    for (int x = box.left(); x <= box.right() && x < picture.width(); ++x)
      count += !inside.contains(x, y) && near(picture.pixelColor(x, y), colour);
  return count;
}

}  // namespace quillex::app::testing
