#pragma once

// What the image and gallery wells show while the pointer hovers them or a drag is over them: which frame
// shows, how strongly the drop placeholder is lit, which thumbnail edge takes the drop mark, and how long
// each change moves. The widgets only paint these values.

#include <cstddef>
#include <optional>

#include "Quillex5/model/motion.hpp"

namespace quillex::app::well_looks {

// The image well's highlight, an accent frame 3 wide: while a drag hovers the well or it has the focus,
// and only over an image (the placeholder lights itself).
bool image_highlight(bool has_image, bool targeted, bool focused);
// The hover frame over an edited image: a faint fill and a thin border, only while editing and hovering.
bool hover_frame(bool editing, bool hovering);

// The drop placeholder, as the pointer's hover fades in from 0 to 1: how far its border and its texts have
// turned from the secondary colour to the accent, and the accent's opacity in its fill. A drop lights the
// border and the fill at once, never the texts; the well's focus lights the border alone.
struct PlaceholderLook {
  double accent_border;
  double accent_texts;
  double fill;
};
PlaceholderLook placeholder(bool targeted, bool focused, double hovering);

// A pastille, the round button over an image, as the pointer's hover and the press fade in from 0 to 1.
struct PastilleLook {
  double fill;           // the black fill's opacity
  double ring;           // the white ring's opacity
  double shadow;         // the shadow's opacity
  double shadow_radius;  // in points
  double scale;          // about the centre
  bool operator==(const PastilleLook&) const = default;
};
PastilleLook pastille(double hovering, double pressed);
inline constexpr double pastille_side = 26;
// The gallery grid's background: the accent at this opacity while a drop hovers the well, else clear.
double gallery_fill(bool targeted);

// The thumbnail a drag over a gallery at (x, y) points at, counted from the grid's origin in cells of
// `cell` by `cell` laid in `columns` columns, and whether it is on its trailing half; none outside them.
struct DropMark {
  std::size_t index;
  bool after;
  bool operator==(const DropMark&) const = default;
};
std::optional<DropMark> drop_mark(int x, int y, int cell, int columns, std::size_t count);
// Where the cell at that index of the gallery's grid starts: rows of `columns` cells, 1 in from the corner.
struct Place {
  int x;
  int y;
  bool operator==(const Place&) const = default;
};
Place grid_place(std::size_t index, int columns, int cell);

// How the wells move: the hover frames, the placeholder and the pastilles' hover ease out, a press faster,
// and the gallery's thumbnails spring to their new places when its list changes.
inline constexpr EaseOut hover_fade{0.12};
inline constexpr EaseOut press_fade{0.08};
inline constexpr Spring list_change{0.25, 0.85};

}  // namespace quillex::app::well_looks
