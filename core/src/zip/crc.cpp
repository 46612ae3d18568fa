/*
 * Computes checksums with zlib, cutting long data into pieces that its length type can hold; a
 * fresh checksum is an update from zlib's starting value.
 */
#include "zip/crc.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace quillex::zip {

std::uint32_t crc32_of(std::string_view data) {
  return crc32_update(static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0)), data);
}

std::uint32_t crc32_update(std::uint32_t start, std::string_view data) {
  uLong crc = start;
  // zlib counts in 32-bit units.
  constexpr std::size_t step = std::numeric_limits<uInt>::max();
  // Empty data skips the loop and returns `start`.
  for (std::size_t at = 0; at < data.size(); at += step) {
    const std::size_t length = std::min(step, data.size() - at);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + at), static_cast<uInt>(length));
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace quillex::zip
