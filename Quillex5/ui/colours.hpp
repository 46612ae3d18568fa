#pragma once

// Colour arithmetic the screens share.

#include <QColor>

namespace quillex::app::colours {

// The colour at that opacity, from 0 to 1.
inline QColor with_opacity(QColor colour, double opacity) {
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

// The colour `share` of the way from one colour to another.
inline QColor mixed(const QColor& from, const QColor& to, double share) {
  const auto mix = [share](float a, float b) { return a + (b - a) * static_cast<float>(share); };
  return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                          mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

}  // namespace quillex::app::colours
