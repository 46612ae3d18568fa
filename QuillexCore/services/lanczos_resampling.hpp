#pragma once

// The plain JPEGs' resampling: RGB pixels reduced with a Lanczos-3 filter, across then down, in floats. Its
// lanes are as wide as the processor's vectors, and every width gives the same bytes: each level is summed
// term by term in the same order, and rounded by the same rule.
//
//   lanczos::Pixels thumbnail = lanczos::resampled(large, 192, 256, std::move(spare_buffer));

#include <cstdint>
#include <vector>

namespace quillex::core_services::lanczos {

// Rows of pixels, three bytes a pixel (red, green, blue).
struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

// The vectors the filter sums in: SSE2's, which every x86-64 processor runs, or AVX2's.
enum class Lanes { four, eight };

// The widest lanes this processor runs.
Lanes widest_lanes();

// `in` resampled to `width` by `height` (both at least 1), its rows written into `buffer`, which is reused;
// `lanes` must be ones the processor runs. The filter's buffers are kept by each thread for its next image.
Pixels resampled(const Pixels& in, std::uint32_t width, std::uint32_t height,
                 std::vector<std::uint8_t> buffer, Lanes lanes = widest_lanes());

}  // namespace quillex::core_services::lanczos
