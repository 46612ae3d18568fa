#pragma once

// What the image and gallery wells show while the pointer hovers them or a drag is over them: which frame
// shows, how strongly the drop placeholder is lit, which thumbnail edge takes the drop mark, and how long
// each change fades. The widgets only paint these values.

#include <cstddef>
#include <optional>

namespace quillex::app::well_looks {

// The image well's highlight, an accent frame 3 wide: while a drag hovers the well or it has the focus,
// and only over an image (the placeholder lights itself).
bool image_highlight(bool has_image, bool targeted, bool focused);
// The hover frame over an edited image: a faint fill and a thin border, only while editing and hovering.
bool hover_frame(bool editing, bool hovering);

// The drop placeholder: its border and texts in the accent colour, and the accent's opacity in its fill.
struct PlaceholderLook {
  bool accent_border;
  bool accent_texts;
  double fill;
};
PlaceholderLook placeholder(bool targeted, bool hovering);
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

// How long a change fades, in milliseconds: none when the desktop asks for reduced motion.
inline constexpr int hover_fade_ms = 120;
int fade_ms(bool reduce_motion, int ms = hover_fade_ms);

}  // namespace quillex::app::well_looks
