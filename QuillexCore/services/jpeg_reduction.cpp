#include "QuillexCore/services/jpeg_reduction.hpp"

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QuillexCore/services/kept_buffers.hpp"
#include "QuillexCore/services/lanczos_resampling.hpp"

namespace quillex::core_services::jpeg_reduction {

namespace {

// Larger decodes are left to libvips, whose workers share a photo's rows between every processor.
constexpr std::uint64_t most_decoded_pixels = 4 * 1024 * 1024;

using lanczos::Pixels;

// A decoded picture, and the size of the image before its shrink on load.
struct Decoded {
  Pixels pixels;
  std::uint32_t full_width = 0;
  std::uint32_t full_height = 0;
};

// libjpeg reports an error by calling back, never by returning: the call jumps back to the decoder's or the
// encoder's start. A warning (a truncated or corrupt stream that libjpeg would fill with grey) ends it too.
struct Failure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void on_error(j_common_ptr info) {
  std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1);
}

void on_message(j_common_ptr info, int level) {
  if (level < 0) std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1);
}

bool starts_with(const jpeg_saved_marker_ptr marker, const char* text, std::size_t length) {
  return marker->data_length >= length && std::memcmp(marker->data, text, length) == 0;
}

// The orientation an EXIF block (its bytes after "Exif\0\0") gives its picture: 1, upright, when it names
// none; 0 when the block cannot be read.
int orientation_of(const unsigned char* data, std::size_t size) {
  if (size < 8) return 0;
  const bool little = data[0] == 'I' && data[1] == 'I';
  if (!little && !(data[0] == 'M' && data[1] == 'M')) return 0;
  const auto u16 = [&](std::size_t at) {
    return little ? data[at] | data[at + 1] << 8 : data[at] << 8 | data[at + 1];
  };
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::size_t>(u16(little ? at + 2 : at)) << 16 | u16(little ? at : at + 2);
  };
  const std::size_t first = u32(4);
  if (u16(2) != 42 || first > size - 2) return 0;
  const std::size_t entries = u16(first);
  for (std::size_t entry = 0; entry < entries; ++entry) {
    const std::size_t at = first + 2 + entry * 12;
    if (at + 12 > size) return 0;
    // A SHORT, its value in the entry's first two bytes.
    if (u16(at) == 0x0112) return u16(at + 2) == 3 ? u16(at + 8) : 0;
  }
  return 1;
}

// libvips' choice of shrink on load: the decoder takes at most half the way, the filter the rest.
int load_shrink(double factor) {
  if (factor >= 16) return 8;
  if (factor >= 8) return 4;
  if (factor >= 4) return 2;
  return 1;
}

// The picture of `data` as RGB rows, shrunk on decoding for `side`; false when the short road does not take
// it. Only plain C objects live in this frame, which libjpeg's errors jump back into.
bool decode(std::string_view data, std::uint32_t side, std::uint64_t max_pixels, Decoded& decoded) {
  jpeg_decompress_struct info;
  Failure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = on_error;
  failure.manager.emit_message = on_message;
  if (setjmp(failure.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // An EXIF block whole, for its orientation; the start of the others tells an ICC profile.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&info, JPEG_APP0 + 2, 16);
  bool taken = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK &&
               (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_GRAYSCALE) &&
               info.image_width > 0 && info.image_height > 0 &&
               static_cast<std::uint64_t>(info.image_width) * info.image_height <= max_pixels;
  for (jpeg_saved_marker_ptr marker = info.marker_list; taken && marker != nullptr; marker = marker->next)
    taken = !starts_with(marker, "ICC_PROFILE\0", 12) &&
            (!starts_with(marker, "Exif\0\0", 6) ||
             orientation_of(marker->data + 6, marker->data_length - 6) == 1);
  if (taken) {
    const double factor =
        static_cast<double>(std::max(info.image_width, info.image_height)) / static_cast<double>(side);
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(load_shrink(factor));
    info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&info);
    taken = static_cast<std::uint64_t>(info.output_width) * info.output_height <= most_decoded_pixels;
  }
  if (!taken) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  decoded.full_width = info.image_width;
  decoded.full_height = info.image_height;
  Pixels& out = decoded.pixels;
  out.width = info.output_width;
  out.height = info.output_height;
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Buffers each thread keeps from one reduction to the next.
struct Kept {
  std::vector<std::uint8_t> decoded;
  std::vector<std::uint8_t> resampled;
  // The last JPEG made on this thread, while its pixels are still kept: reducing those very bytes again (the
  // thumbnail of a large size, asked for right after it) starts from its pixels rather than decoding them.
  struct Last {
    std::string bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Which buffer holds the pixels: `resampled`, or `decoded`.
    bool resampled = false;
  } last;
};
thread_local Kept kept;

// `pixels` as a JPEG without metadata, with libvips' settings for a stripped one; false when libjpeg failed.
// Only plain C objects live in this frame.
bool encode(const Pixels& pixels, int quality, std::string& out) {
  jpeg_compress_struct info;
  Failure failure;
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = on_error;
  failure.manager.emit_message = on_message;
  if (setjmp(failure.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = pixels.width;
  info.image_height = pixels.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // libvips writes no JFIF header into a stripped JPEG, and keeps every colour at full resolution from
  // quality 90 on.
  info.write_JFIF_header = FALSE;
  if (quality >= 90)
    for (int c = 0; c < info.num_components; ++c)
      info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPROW>(pixels.rgb.data() +
                                     static_cast<std::size_t>(info.next_scanline) * pixels.width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  out.assign(reinterpret_cast<const char*>(buffer), length);
  std::free(buffer);
  return true;
}

// The pixels of `data` when it is the last JPEG this thread made and its pixels are what decoding it for
// `side` would start from (no shrink on load); its pixels leave the kept buffers. False otherwise.
bool take_last(std::string_view data, std::uint32_t side, std::uint64_t max_pixels, Decoded& decoded) {
  Kept::Last& last = kept.last;
  const bool same = !last.bytes.empty() && data == last.bytes &&
                    static_cast<std::uint64_t>(last.width) * last.height <= max_pixels &&
                    load_shrink(static_cast<double>(std::max(last.width, last.height)) / side) == 1;
  std::vector<std::uint8_t>& held = last.resampled ? kept.resampled : kept.decoded;
  if (same && held.size() == static_cast<std::size_t>(last.width) * last.height * 3) {
    decoded.pixels = {last.width, last.height, std::move(held)};
    decoded.full_width = last.width;
    decoded.full_height = last.height;
  }
  last.bytes.clear();
  return !decoded.pixels.rgb.empty();
}

// The buffer of the pixels `bytes` was made from kept whole, and both remembered for `take_last`, when
// small enough; else the buffer kept empty as `keep` does.
void keep_last(std::vector<std::uint8_t>& in, Pixels&& pixels, const std::string& bytes, bool resampled) {
  if (bytes.empty() || bytes.size() > most_kept_bytes || pixels.rgb.capacity() > most_kept_bytes)
    return keep(in, std::move(pixels.rgb));
  in = std::move(pixels.rgb);
  kept.last = {bytes, pixels.width, pixels.height, resampled};
}

}  // namespace

std::optional<std::string> reduced(std::string_view data, std::uint32_t side, int quality,
                                   std::uint64_t max_pixels) {
  if (side == 0 || data.size() < 3 || static_cast<unsigned char>(data[0]) != 0xFF ||
      static_cast<unsigned char>(data[1]) != 0xD8)
    return std::nullopt;
  Decoded decoded;
  if (!take_last(data, side, max_pixels, decoded)) {
    decoded.pixels.rgb = std::move(kept.decoded);
    if (!decode(data, side, max_pixels, decoded)) {
      keep(kept.decoded, std::move(decoded.pixels.rgb));
      return std::nullopt;
    }
  }
  Pixels pixels = std::move(decoded.pixels);
  // The size libvips gives: the full image's proportions, whatever the shrink on load kept of them.
  const std::uint32_t longest = std::max(decoded.full_width, decoded.full_height);
  const double scale = longest > side ? static_cast<double>(side) / longest : 1.0;
  const auto width =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(decoded.full_width * scale)));
  const auto height =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(decoded.full_height * scale)));
  const bool resized = width != pixels.width || height != pixels.height;
  if (resized) {
    Pixels reduced = lanczos::resampled(pixels, width, height, std::move(kept.resampled));
    keep(kept.decoded, std::move(pixels.rgb));
    pixels = std::move(reduced);
  }
  std::string bytes;
  if (!encode(pixels, quality, bytes)) bytes.clear();
  keep_last(resized ? kept.resampled : kept.decoded, std::move(pixels), bytes, resized);
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

}  // namespace quillex::core_services::jpeg_reduction
