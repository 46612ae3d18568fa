#pragma once

// What the codec's libvips module offers the program that loads it: its one exported function,
// `quillex_vips_codec_module`, answers these entry points.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillex::core_services {

struct VipsCodecModule {
  // Starts libvips once per process (any thread may call it); false when it cannot start.
  bool (*start)();
  // The image reduced as `VipsImageCodec::reduced` tells, refusing more pixels than `max_pixels`.
  std::optional<std::string> (*reduced)(std::string_view data, std::uint32_t side, double quality,
                                        std::uint64_t max_pixels);
  // Whether the bytes are an image of a readable format whose header claims more pixels than `max_pixels`.
  bool (*oversized)(std::string_view data, std::uint64_t max_pixels);
};

}  // namespace quillex::core_services

extern "C" const quillex::core_services::VipsCodecModule* quillex_vips_codec_module();
