#pragma once

// A picture the platform decodes from a stored image's bytes, and the decoder the image views hand to the
// window's stored images.

#include <functional>
#include <memory>
#include <string>

namespace quillex::app {

// A picture the platform decoded, shared by every view that shows it.
class Picture {
 public:
  virtual ~Picture() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
};

// The picture of a file's bytes, no larger than `side` on its longest side (0: as large as it is); none when
// the bytes are no picture the platform decodes. Called off the main thread.
using PictureDecoder = std::function<std::shared_ptr<const Picture>(const std::string& bytes, int side)>;

}  // namespace quillex::app
