#pragma once

// A picture the platform decodes from a stored image's bytes, and the decoder the image views hand to the
// window's stored images.

#include <compare>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillex::app {

// A picture the platform decoded, shared by every view that shows it.
class Picture {
 public:
  virtual ~Picture() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
};

// The pixels a view asks of a file: no larger than `side` on its longest side (0: as large as it is), or,
// as a tile, the square of `side` it fills, cropped to its middle, with its corners cut round by `corner`.
// A tile is made off the main thread as it is drawn, so that drawing it scales nothing.
struct PictureShape {
  // Not explicit: a side alone is the common shape.
  PictureShape(int fitted_side) : side(fitted_side) {}
  static PictureShape tile(int side, int corner) {
    PictureShape shape(side);
    shape.corner = corner;
    return shape;
  }

  int side = 0;
  std::optional<int> corner;
  auto operator<=>(const PictureShape&) const = default;
};

// The picture of a file's bytes in that shape; none when the bytes are no picture the platform decodes.
// Called off the main thread.
using PictureDecoder =
    std::function<std::shared_ptr<const Picture>(const std::string& bytes, PictureShape shape)>;

}  // namespace quillex::app
