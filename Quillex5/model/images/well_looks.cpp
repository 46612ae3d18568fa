#include "Quillex5/model/images/well_looks.hpp"

namespace quillex::app::well_looks {

bool image_highlight(bool has_image, bool targeted, bool focused) {
  return has_image && (targeted || focused);
}

bool hover_frame(bool editing, bool hovering) { return editing && hovering; }

PlaceholderLook placeholder(bool targeted, bool hovering) {
  // A drop hovering lights the border and the fill, never the texts: those follow the pointer only.
  return {targeted || hovering, hovering, targeted ? 0.15 : hovering ? 0.08 : 0.0};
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

int fade_ms(bool reduce_motion, int ms) { return reduce_motion ? 0 : ms; }

}  // namespace quillex::app::well_looks
