#pragma once

// The codec's short road for the pictures most images are: a plain JPEG (YCbCr or grey, no ICC profile, no
// EXIF block that could turn it) of a few megapixels at most, decoded shrunk by libjpeg-turbo, reduced with a
// Lanczos-3 filter and encoded again, without libvips' operations and threads around each step. A cover of a
// cataloguing program costs a tenth of its libvips reduction this way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillex::core_services::jpeg_reduction {

// `data` within `side` pixels on its longest side (never enlarged), encoded at `quality` (1 to 100); none
// when the short road does not take these bytes (another format, a profile or an orientation to honour, a
// large photo, or any fault or doubt in the data), for libvips to reduce or refuse them as it does any image.
std::optional<std::string> reduced(std::string_view data, std::uint32_t side, int quality,
                                   std::uint64_t max_pixels);

}  // namespace quillex::core_services::jpeg_reduction
