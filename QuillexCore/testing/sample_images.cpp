/*
 * Draws test images as libvips pipelines, encodes them to bytes in memory, and reads encoded bytes
 * back into plain pixels. Small helpers draw flat colours and a half mask, combine them and label
 * the result; `made` turns a failing libvips call into an exception, and the functions that use
 * libvips call `start` first. libvips works lazily, so pixels are computed when a result is saved
 * or copied to memory. Two makers assemble PNG chunks by hand with zlib alone, which lets them
 * leave out pixels that the header promises.
 */
#include "QuillexCore/testing/sample_images.hpp"

#include <vips/vips.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "QuillexCore/services/image_codec.hpp"
#include "QuillexCore/services/vips_image.hpp"

namespace quillex::core_services::testing {

namespace {

using Image = VipsImageRef;

// The sample images are made by trusted code: a failure is a broken test set-up.
template <class Operation>
Image made(Operation&& operation) {
  VipsImage* out = nullptr;
  if (operation(&out) != 0) throw std::runtime_error(std::string("libvips: ") + vips_error_buffer());
  return Image(out);
}

void start() {
  if (!start_vips()) throw std::runtime_error("libvips cannot start");
}

// 255 where x < width / 2, else 0.
Image left_half(int width, int height) {
  Image xy = made([&](VipsImage** out) { return vips_xyz(out, width, height, nullptr); });
  Image x = made([&](VipsImage** out) { return vips_extract_band(xy.get(), out, 0, nullptr); });
  return made([&](VipsImage** out) {
    // Dividing by 2.0 keeps the half: for a width of 5, x < 2.5 holds for columns 0, 1 and 2, so
    // an odd middle column belongs to the left.
    return vips_relational_const1(x.get(), out, VIPS_OPERATION_RELATIONAL_LESS, width / 2.0, nullptr);
  });
}

Image constant(int width, int height, std::initializer_list<double> colour) {
  Image black = made([&](VipsImage** out) {
    return vips_black(out, width, height, "bands", static_cast<int>(colour.size()), nullptr);
  });
  // Each band becomes 0 * black + its colour value, so both vectors need one entry per band.
  std::vector<double> zero(colour.size(), 0.0);
  std::vector<double> add(colour);
  Image filled = made([&](VipsImage** out) {
    return vips_linear(black.get(), out, zero.data(), add.data(), static_cast<int>(colour.size()), "uchar",
                       TRUE, nullptr);
  });
  return filled;
}

// A pixel comes from `yes` where the mask is not 0, else from `no`; the mask's single band decides
// for the whole pixel.
Image choose(const Image& mask, const Image& yes, const Image& no) {
  return made(
      [&](VipsImage** out) { return vips_ifthenelse(mask.get(), yes.get(), no.get(), out, nullptr); });
}

// Changes only the label and converts no pixel, so the bands must already hold values of that
// colour space.
Image as(const Image& image, VipsInterpretation interpretation) {
  return made([&](VipsImage** out) {
    return vips_copy(image.get(), out, "interpretation", interpretation, nullptr);
  });
}

std::string jpeg(const Image& image, int quality) {
  void* buffer = nullptr;
  std::size_t length = 0;
  if (vips_jpegsave_buffer(image.get(), &buffer, &length, "Q", quality, nullptr) != 0) {
    throw std::runtime_error(std::string("libvips: ") + vips_error_buffer());
  }
  // The buffer belongs to GLib's allocator: its bytes are copied out before g_free gives it back.
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

// PNG stores integers with the highest byte first: 640 is 0x00000280 and becomes 00 00 02 80.
std::string big_endian(std::uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
          static_cast<char>(n)};
}

// The length counts the data alone, while the checksum covers type and data. An empty IEND is thus
// 12 bytes: a length of 0, the type, the checksum.
std::string png_chunk(std::string_view type, std::string_view data) {
  std::string chunk = std::string(type) + std::string(data);
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
  return big_endian(static_cast<std::uint32_t>(data.size())) + chunk +
         big_endian(static_cast<std::uint32_t>(crc));
}

// The PNG signature and the header of an image of width × height pixels: eight bits per sample, RGB,
// deflate, no filter method, no interlace.
std::string png_signature_and_header(std::uint32_t width, std::uint32_t height) {
  // The explicit length of 5 keeps the zero bytes, at the first of which a plain C string would
  // end. The header is then 4 + 4 + 5 = 13 bytes.
  const std::string header = big_endian(width) + big_endian(height) + std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header);
}

}  // namespace

std::vector<std::string> photo_jpegs(int count, int width, int height, int quality, int seed) {
  start();
  // Noise over a field wider than one photo by `count` columns; photo k is the gradient under the noise
  // seen from column k, its gradient shifted by k.
  Image noise[3];
  for (int band = 0; band < 3; ++band) {
    // Each channel gets noise of its own: seed 7 draws with 7, 8 and 9. The same seed for all
    // three would give them identical noise.
    Image gaussian = made([&](VipsImage** out) {
      // Without a seed libvips draws one at random.
      return seed == 0 ? vips_gaussnoise(out, width + count, height, "sigma", 6.0, "mean", 0.0, nullptr)
                       : vips_gaussnoise(out, width + count, height, "sigma", 6.0, "mean", 0.0, "seed",
                                         seed + band, nullptr);
    });
    // A signed format is needed because the noise has a mean of 0 and about half of it is
    // negative.
    noise[band] =
        made([&](VipsImage** out) { return vips_cast(gaussian.get(), out, VIPS_FORMAT_CHAR, nullptr); });
  }
  Image joined = made([&](VipsImage** out) {
    VipsImage* bands[] = {noise[0].get(), noise[1].get(), noise[2].get()};
    return vips_bandjoin(bands, out, 3, nullptr);
  });
  // Computes the noise once and keeps it in memory; otherwise the lazy pipeline would compute it
  // again for each photo.
  Image field = made([&](VipsImage** out) {
    *out = vips_image_copy_memory(joined.get());
    return *out == nullptr ? -1 : 0;
  });
  Image xy = made([&](VipsImage** out) { return vips_xyz(out, width, height, nullptr); });
  std::vector<std::string> photos;
  for (int k = 0; k < count; ++k) {
    double scale[] = {255.0 / width, 255.0 / height};
    // Photo 130 adds 130 % 64 = 2 to the first band and 130 / 64 = 2 to the second, and its third
    // band is 128 - 2 = 126.
    double offset[] = {static_cast<double>(k % 64), static_cast<double>(k / 64)};
    Image gradient =
        made([&](VipsImage** out) { return vips_linear(xy.get(), out, scale, offset, 2, nullptr); });
    Image rgb = made(
        [&](VipsImage** out) { return vips_bandjoin_const1(gradient.get(), out, 128.0 - k % 128, nullptr); });
    // Photo k takes columns k to k + width - 1. The last, k = count - 1, ends at count + width -
    // 2, inside the field's width + count columns.
    Image seen = made(
        [&](VipsImage** out) { return vips_extract_area(field.get(), out, k, 0, width, height, nullptr); });
    Image noisy = made([&](VipsImage** out) { return vips_add(rgb.get(), seen.get(), out, nullptr); });
    // The cast clips to 0..255, so noise that pushes a bright or dark sample past either end does
    // not wrap round.
    Image bytes = made([&](VipsImage** out) { return vips_cast_uchar(noisy.get(), out, nullptr); });
    photos.push_back(jpeg(as(bytes, VIPS_INTERPRETATION_sRGB), quality));
  }
  return photos;
}

std::string photo_jpeg(int width, int height, int quality, int seed) {
  return std::move(photo_jpegs(1, width, height, quality, seed).front());
}

std::string halves_jpeg(int width, int height, int orientation) {
  start();
  Image image = as(choose(left_half(width, height), constant(width, height, {255, 0, 0}),
                          constant(width, height, {0, 0, 255})),
                   VIPS_INTERPRETATION_sRGB);
  // Only the tag is set: the pixels stay red on the left as stored, and a reader that honours the
  // orientation turns them.
  vips_image_set_int(image.get(), VIPS_META_ORIENTATION, orientation);
  return jpeg(image, 95);
}

std::string transparent_png(int width, int height, bool grey) {
  start();
  Image mask = left_half(width, height);
  // The mask is 255 on the left, so its inverse is the alpha: for a width of 4, 0 0 255 255.
  Image alpha = made([&](VipsImage** out) { return vips_invert(mask.get(), out, nullptr); });
  Image colour = grey
                     ? constant(width, height, {0})
                     : choose(mask, constant(width, height, {0, 0, 0}), constant(width, height, {0, 0, 255}));
  Image joined =
      made([&](VipsImage** out) { return vips_bandjoin2(colour.get(), alpha.get(), out, nullptr); });
  Image image = as(joined, grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
  void* buffer = nullptr;
  std::size_t length = 0;
  if (vips_pngsave_buffer(image.get(), &buffer, &length, nullptr) != 0) {
    throw std::runtime_error(std::string("libvips: ") + vips_error_buffer());
  }
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

std::string cmyk_jpeg(int width, int height, bool with_profile) {
  start();
  Image red = as(constant(width, height, {255, 0, 0}), VIPS_INTERPRETATION_sRGB);
  Image cmyk = made([&](VipsImage** out) {
    return vips_icc_transform(red.get(), out, "cmyk", "input_profile", "srgb", "embedded", FALSE, nullptr);
  });
  if (!with_profile) {
    // Metadata may be changed only on an image that nobody else holds, and libvips can share an
    // operation's result through its cache, hence the copy before the profile is removed.
    cmyk = made([&](VipsImage** out) { return vips_copy(cmyk.get(), out, nullptr); });
    vips_image_remove(cmyk.get(), VIPS_META_ICC_NAME);
  }
  return jpeg(cmyk, 95);
}

std::string p3_jpeg(int width, int height) {
  start();
  Image red = as(constant(width, height, {255, 0, 0}), VIPS_INTERPRETATION_sRGB);
  return jpeg(made([&](VipsImage** out) {
                return vips_icc_transform(red.get(), out, "p3", "input_profile", "srgb", "embedded", FALSE,
                                          nullptr);
              }),
              95);
}

std::optional<std::string> heic(int width, int height) {
  start();
  Image grey = as(constant(width, height, {128, 128, 128}), VIPS_INTERPRETATION_sRGB);
  void* buffer = nullptr;
  std::size_t length = 0;
  if (vips_heifsave_buffer(grey.get(), &buffer, &length, "compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC,
                           nullptr) != 0) {
    // Failure to encode is an answer here, not an exception. The error buffer accumulates, so
    // without clearing it this text would show up in a later, unrelated message.
    vips_error_clear();
    return std::nullopt;
  }
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

std::string png_header_only(std::uint32_t width, std::uint32_t height) {
  return png_signature_and_header(width, height) + png_chunk("IEND", "");
}

std::string png_first_row_only(std::uint32_t width, std::uint32_t height) {
  // The filter byte and three black samples per pixel, deflated.
  const std::string row(1 + 3 * static_cast<std::size_t>(width), '\0');
  // compressBound gives the worst case, so the output fits; compress2 then lowers `size` to the
  // bytes written, and the string is cut to that.
  std::string deflated(compressBound(static_cast<uLong>(row.size())), '\0');
  uLongf size = static_cast<uLongf>(deflated.size());
  if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(row.data()),
                static_cast<uLong>(row.size()), 9) != Z_OK)
    throw std::runtime_error("zlib cannot deflate a row");
  deflated.resize(size);
  // The deflated stream is complete in itself but holds one row, so the data falls short for any
  // height above 1; at height 1 the image is whole.
  return png_signature_and_header(width, height) + png_chunk("IDAT", deflated) + png_chunk("IEND", "");
}

std::array<int, 3> Decoded::at(int x, int y) const {
  // Coordinates count from 0 and must lie inside the image. With width 4 and 3 bands, (1, 2)
  // starts at (2 * 4 + 1) * 3 = 27. A fourth band is never returned.
  const std::size_t first = (static_cast<std::size_t>(y) * width + x) * bands;
  auto band = [&](int b) { return static_cast<int>(static_cast<unsigned char>(pixels[first + b])); };
  if (bands < 3) return {band(0), band(0), band(0)};
  return {band(0), band(1), band(2)};
}

std::optional<Decoded> decoded(std::string_view bytes) {
  start();
  const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
  // The image reads from the caller's bytes without copying them, so they must stay alive until
  // the pixels are written to memory below.
  VipsImage* loaded = loader ? vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr) : nullptr;
  if (loaded == nullptr) {
    vips_error_clear();
    return std::nullopt;
  }
  Image image(loaded);
  Decoded result;
  result.loader = loader;
  result.width = vips_image_get_width(image.get());
  result.height = vips_image_get_height(image.get());
  result.bands = vips_image_get_bands(image.get());
  result.srgb = vips_image_get_interpretation(image.get()) == VIPS_INTERPRETATION_sRGB;
  for (const char* field :
       {VIPS_META_EXIF_NAME, VIPS_META_XMP_NAME, VIPS_META_IPTC_NAME, VIPS_META_ICC_NAME}) {
    result.has_metadata = result.has_metadata || vips_image_get_typeof(image.get(), field) != 0;
  }
  // Samples are clipped, not scaled, to 8 bits: a 16-bit value of 1000 becomes 255. The colour
  // space is left as loaded.
  Image bytes8 = made([&](VipsImage** out) { return vips_cast_uchar(image.get(), out, nullptr); });
  std::size_t size = 0;
  // Pixels are decoded here, after the header was accepted, so an error that libvips reports at
  // this stage throws instead of answering nothing.
  void* memory = vips_image_write_to_memory(bytes8.get(), &size);
  if (memory == nullptr) throw std::runtime_error(std::string("libvips: ") + vips_error_buffer());
  result.pixels.assign(static_cast<const char*>(memory), size);
  g_free(memory);
  return result;
}

}  // namespace quillex::core_services::testing
