#include "Quillex5/model/images/well_looks.hpp"

#include <algorithm>

namespace quillex::app::well_looks {

bool image_highlight(bool has_image, bool targeted, bool focused) {
  return has_image && (targeted || focused);
}

bool hover_frame(bool editing, bool hovering) { return editing && hovering; }

PlaceholderLook placeholder(bool targeted, bool focused, double hovering) {
  // A drop hovering lights the border and the fill, never the texts: those follow the pointer only.
  return {targeted || focused ? 1.0 : hovering, hovering, targeted ? 0.15 : 0.08 * hovering};
}

namespace {

double between(double from, double to, double share) { return from * (1 - share) + to * share; }

}  // namespace

PastilleLook pastille(double hovering, double pressed) {
  // A press darkens and shrinks the hovered look; the ring and the shadow follow the hover alone.
  return {between(between(0.62, 0.8, hovering), 0.9, pressed), between(0.85, 1, hovering),
          between(0.35, 0.45, hovering), between(2, 3, hovering),
          between(between(1, 1.12, hovering), 0.94, pressed)};
}

double gallery_fill(bool targeted) { return targeted ? 0.15 : 0.0; }

std::optional<DropMark> drop_mark(int x, int y, int cell, int columns, std::size_t count) {
  if (x < 0 || y < 0 || cell <= 0 || columns <= 0) return std::nullopt;
  const int column = x / cell;
  if (column >= columns) return std::nullopt;
  const auto index = static_cast<std::size_t>(y / cell) * static_cast<std::size_t>(columns) +
                     static_cast<std::size_t>(column);
  if (index >= count) return std::nullopt;
  return DropMark{index, x % cell > cell / 2};
}

Place grid_place(std::size_t index, int columns, int cell) {
  const auto across = static_cast<std::size_t>(std::max(columns, 1));
  return {1 + static_cast<int>(index % across) * cell, 1 + static_cast<int>(index / across) * cell};
}

}  // namespace quillex::app::well_looks
