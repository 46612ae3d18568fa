#pragma once

// Images made with libvips for the tests and benchmarks of the image code, and what a JPEG holds once
// decoded again.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::core_services::testing {

// A photo-like JPEG: colour gradients under noise, so that it compresses as a photo does. Its noise is drawn
// afresh at each call, so no two calls make the same photo, unless a `seed` other than 0 is given: the
// same seed makes the same photo every run.
std::string photo_jpeg(int width, int height, int quality = 90, int seed = 0);
// `count` different photo-like JPEGs, made faster than one by one: they share one field of noise.
std::vector<std::string> photo_jpegs(int count, int width, int height, int quality = 90, int seed = 0);
// A JPEG whose left half is red and right half blue, with the EXIF orientation given (1 to 8).
std::string halves_jpeg(int width, int height, int orientation);
// A PNG whose left half is fully transparent black and right half opaque blue; grey + alpha when `grey`.
std::string transparent_png(int width, int height, bool grey);
// A red CMYK JPEG, with its CMYK profile embedded or without any.
std::string cmyk_jpeg(int width, int height, bool with_profile);
// A red JPEG in Display P3, its profile embedded.
std::string p3_jpeg(int width, int height);
// A grey sRGB image as HEIC; nothing when the installed libvips cannot write HEIC.
std::optional<std::string> heic(int width, int height);
// A PNG that claims to be width × height pixels but holds no pixel data.
std::string png_header_only(std::uint32_t width, std::uint32_t height);
// A PNG of width × height black pixels whose data stops after its first row: its header and the start of
// its data read as a valid image; decoding it whole would fail past that row.
std::string png_first_row_only(std::uint32_t width, std::uint32_t height);

struct Decoded {
  std::string loader;
  int width = 0;
  int height = 0;
  int bands = 0;
  bool srgb = false;
  // Whether EXIF, XMP, IPTC or an ICC profile came with the image.
  bool has_metadata = false;

  // Every pixel, row by row, band by band, 8 bits each.
  std::string pixels;

  // The colour at (x, y): its first three bands, or its grey level three times.
  std::array<int, 3> at(int x, int y) const;
};

// Nothing when libvips cannot read the bytes.
std::optional<Decoded> decoded(std::string_view bytes);

}  // namespace quillex::core_services::testing
