// The image codec's work over libvips, built as a module of its own that the application loads on its first
// image: libvips and the libraries it brings are not loaded at every start of the program.

#include "QuillexCore/services/vips_codec_module.hpp"

#include <vips/vips.h>
// Not part of vips.h, and written against its types.
#include <vips/vector.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "QuillexCore/services/jpeg_reduction.hpp"
#include "QuillexCore/services/vips_image.hpp"

namespace quillex::core_services {

namespace {

// The photo formats a desktop reads. libvips has other loaders (SVG, PDF, ImageMagick, FITS, matrix text…)
// whose parsers are larger attack surfaces, or which take plain text for an image.
constexpr std::array<std::string_view, 6> allowed_loaders = {
    "VipsForeignLoadJpegBuffer",  "VipsForeignLoadPngBuffer",  "VipsForeignLoadWebpBuffer",
    "VipsForeignLoadNsgifBuffer", "VipsForeignLoadTiffBuffer", "VipsForeignLoadHeifBuffer",
};

// A loader gives up on truncated or corrupt data instead of filling the rest with grey.
constexpr const char* load_options = "fail_on=error";

using Image = VipsImageRef;

// Up to this many pixels out, an image is reduced by one of libvips' workers.
constexpr std::uint64_t one_worker_pixels = 1024 * 1024;

// The result of a vips operation into `out`, or nothing (and the error buffer cleared) when it failed.
template <class Operation>
Image run(Operation&& operation) {
  VipsImage* out = nullptr;
  if (operation(&out) != 0) {
    if (out != nullptr) g_object_unref(out);
    vips_error_clear();
    return nullptr;
  }
  return Image(out);
}

bool is_allowed(const void* data, std::size_t size) {
  const char* loader = vips_foreign_find_load_buffer(data, size);
  if (loader == nullptr) {
    vips_error_clear();
    return false;
  }
  return std::find(allowed_loaders.begin(), allowed_loaders.end(), std::string_view(loader)) !=
         allowed_loaders.end();
}

// sRGB, 8 bits, three bands, transparency flattened onto white.
Image flat_srgb(Image image) {
  if (vips_image_get_interpretation(image.get()) != VIPS_INTERPRETATION_sRGB) {
    image = run([&](VipsImage** out) {
      return vips_colourspace(image.get(), out, VIPS_INTERPRETATION_sRGB, nullptr);
    });
    if (!image) return nullptr;
  }
  if (vips_image_hasalpha(image.get())) {
    VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
    image =
        run([&](VipsImage** out) { return vips_flatten(image.get(), out, "background", white, nullptr); });
    vips_area_unref(VIPS_AREA(white));
    if (!image) return nullptr;
  }
  if (vips_image_get_bands(image.get()) > 3) {
    image = run([&](VipsImage** out) { return vips_extract_band(image.get(), out, 0, "n", 3, nullptr); });
    if (!image) return nullptr;
  }
  if (vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
    image = run([&](VipsImage** out) { return vips_cast_uchar(image.get(), out, nullptr); });
  }
  return image;
}

// What the header of an image says, read before any pixel is.
struct Header {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  // Whether it carries an ICC profile.
  bool tagged = false;
};

std::optional<Header> header_of(std::string_view data) {
  if (!is_allowed(data.data(), data.size())) return std::nullopt;
  Image header(vips_image_new_from_buffer(data.data(), data.size(), load_options, nullptr));
  if (!header) {
    vips_error_clear();
    return std::nullopt;
  }
  return Header{static_cast<std::uint64_t>(vips_image_get_width(header.get())),
                static_cast<std::uint64_t>(vips_image_get_height(header.get())),
                vips_image_get_typeof(header.get(), VIPS_META_ICC_NAME) != 0};
}

bool start() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    if (VIPS_INIT("quillex") != 0) {
      vips_error_clear();
      return;
    }
    // liborc 0.4.33 frees a compiled program's code without the lock under which it hands out code for
    // another, and libvips compiles and frees a program in each reduction: two reductions side by side
    // could corrupt its list of code and end the process. libvips' own C loops reduce as fast here. Set
    // before any reduction, so that no thread ever compiles a program.
    vips_vector_set_enabled(FALSE);
    // Every call reduces different bytes: cached operations would only hold pixels in memory.
    vips_cache_set_max(0);
    vips_block_untrusted_set(TRUE);
    started = true;
  });
  return started;
}

std::optional<std::string> reduced(std::string_view data, std::uint32_t side, double quality,
                                   std::uint64_t max_pixels) {
  if (!start() || data.empty() || side == 0 || side > VIPS_MAX_COORD || !std::isfinite(quality)) {
    return std::nullopt;
  }
  const int q = std::clamp(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)), 1, 100);
  if (auto bytes = jpeg_reduction::reduced(data, side, q, max_pixels)) return bytes;
  // The header alone, to refuse an image too large to decode before any pixel is read.
  const std::optional<Header> header = header_of(data);
  if (!header || header->width == 0 || header->height == 0 || header->width * header->height > max_pixels)
    return std::nullopt;
  // Exporting to sRGB from the assumed profile of an untagged image would shift its colours.
  const bool tagged = header->tagged;

  const int target = static_cast<int>(side);
  void* buffer = const_cast<char*>(data.data());
  // Shrinks on load where the format allows it, turns the image upright by its EXIF orientation, and brings
  // it to sRGB through its embedded profile (CMYK without one through the fallback CMYK profile).
  Image image = run([&](VipsImage** out) {
    return tagged ? vips_thumbnail_buffer(buffer, data.size(), out, target, "height", target, "size",
                                          VIPS_SIZE_DOWN, "option_string", load_options, "export_profile",
                                          "srgb", nullptr)
                  : vips_thumbnail_buffer(buffer, data.size(), out, target, "height", target, "size",
                                          VIPS_SIZE_DOWN, "option_string", load_options, nullptr);
  });
  if (!image) return std::nullopt;
  image = flat_srgb(std::move(image));
  if (!image) return std::nullopt;

  // A small image is a few strips of pixels: a pool of workers as wide as the machine would spend more in
  // being woken and in making and freeing buffers of their own than in the pixels, and every freed page
  // costs each processor the program runs on a flush of its address space. Callers that reduce many images
  // run them side by side already; a large photo still takes every processor.
  if (static_cast<std::uint64_t>(vips_image_get_width(image.get())) *
          static_cast<std::uint64_t>(vips_image_get_height(image.get())) <=
      one_worker_pixels)
    vips_image_set_int(image.get(), VIPS_META_CONCURRENCY, 1);

  void* encoded = nullptr;
  std::size_t length = 0;
  if (vips_jpegsave_buffer(image.get(), &encoded, &length, "Q", q, "strip", TRUE, nullptr) != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  std::string bytes(static_cast<const char*>(encoded), length);
  g_free(encoded);
  return bytes;
}

bool oversized(std::string_view data, std::uint64_t max_pixels) {
  if (!start() || data.empty()) return false;
  const std::optional<Header> header = header_of(data);
  // Both sides are below 2^31: their product does not overflow.
  return header && header->width * header->height > max_pixels;
}

}  // namespace

}  // namespace quillex::core_services

extern "C" __attribute__((visibility("default"))) const quillex::core_services::VipsCodecModule*
quillex_vips_codec_module() {
  static const quillex::core_services::VipsCodecModule module{
      quillex::core_services::start, quillex::core_services::reduced, quillex::core_services::oversized};
  return &module;
}
