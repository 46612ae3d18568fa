// The files of an image folder can come from synced accounts and archives: whatever they hold, decoding one
// for a view ends with a picture no larger than the side asked, or a tile of that side, or nothing, never a
// crash or a hang.
#include <QImageReader>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Quillex5/platform/qt_pictures.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A fuzzed header cannot make the run slow: small pictures only.
  static const bool limited = [] {
    QImageReader::setAllocationLimit(16);
    return true;
  }();
  (void)limited;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto picture = quillex::app::decode_picture(bytes, 64);
  if (picture && (picture->width() > 64 || picture->height() > 64 || picture->width() <= 0)) {
    std::fprintf(stderr, "stored picture: a picture larger than asked\n");
    std::abort();
  }
  const auto tile = quillex::app::decode_picture(bytes, quillex::app::PictureShape::tile(64, 6));
  if (tile && (tile->width() != 64 || tile->height() != 64)) {
    std::fprintf(stderr, "stored picture: a tile not of the side asked\n");
    std::abort();
  }
  return 0;
}
