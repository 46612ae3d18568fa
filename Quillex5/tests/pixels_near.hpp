// How a widget is drawn, read back colour by colour.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <cstdlib>

namespace quillex::app::testing {

// How many pixels of a widget as drawn, within a box of it (the whole by default), are near that colour.
inline int pixels_near(QWidget& widget, const QColor& colour, QRect within = {}) {
  const QImage picture = widget.grab().toImage();
  if (within.isNull()) within = picture.rect();
  int count = 0;
  for (int y = within.top(); y <= within.bottom() && y < picture.height(); ++y)
    for (int x = within.left(); x <= within.right() && x < picture.width(); ++x) {
      const QColor at = picture.pixelColor(x, y);
      if (std::abs(at.red() - colour.red()) + std::abs(at.green() - colour.green()) +
              std::abs(at.blue() - colour.blue()) <
          40)
        ++count;
    }
  return count;
}

}  // namespace quillex::app::testing
