#pragma once

// The image codec of the application, over libvips: shrink-on-load thumbnails, turned upright by their EXIF
// orientation, converted to sRGB (through their ICC profile when they carry one, CMYK included), flattened
// onto white when they have transparency, and encoded as JPEG without metadata.
//
// Image bytes come from outside (drops, pastes, the web, synced accounts): only the decoders of common photo
// formats are used, and an image of more pixels than the limit is refused before it is decoded.
//
// libvips lives in a module of its own (vips_codec_module.cpp), loaded and started at the first image, so
// that a start of the program does not load it; a module that cannot load reduces nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/services.hpp"

namespace quillex::core_services {

class VipsImageCodec final : public boundary::ImageCodec {
 public:
  // Above any camera in common use, and still decodable within the memory of a desktop.
  static constexpr std::uint64_t default_max_pixels = 200'000'000;

  explicit VipsImageCodec(std::uint64_t max_pixels = default_max_pixels);

  std::optional<std::string> reduced(std::string_view data, std::uint32_t side, double quality) override;
  // Whether `reduced` refuses the bytes for their number of pixels alone: an image of a readable format
  // whose header claims more than the limit.
  bool too_large(std::string_view data) const;

 private:
  std::uint64_t max_pixels_;
};

// Where the libvips module is loaded from: among an installed program's private libraries, else (a program of
// a build folder) where the build wrote it.
std::string vips_module_path();

// Starts libvips once per process (any thread may call it); false when it cannot start.
bool start_vips();

}  // namespace quillex::core_services
