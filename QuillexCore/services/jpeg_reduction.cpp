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

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quillex::core_services::jpeg_reduction {

namespace {

// Larger decodes are left to libvips, whose workers share a photo's rows between every processor.
constexpr std::uint64_t most_decoded_pixels = 4 * 1024 * 1024;

struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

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

// Four floats a pixel (red, green, blue and an unused lane), summed in one vector operation a tap. Each lane
// is still the sum its channel alone would be, term by term in the same order, so the bytes out do not
// depend on it; several outputs are summed side by side, so that each sum's additions wait on one another
// only.
using Lanes = float __attribute__((vector_size(16)));
using PixelBytes = std::uint8_t __attribute__((vector_size(4)));
constexpr std::size_t side_by_side = 4;

// The taps of every output coordinate of one direction: output `at` reads `count[at]` source pixels from
// `first[at]` on, with the normalised weights from `weights[offset[at]]` on.
struct Filter {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::uint32_t> offset;
  std::vector<float> weights;
  // Each weight in every lane, so that a tap multiplies a pixel with no broadcast of its own.
  std::vector<Lanes> spread;
  // The most taps of any output.
  std::uint32_t widest = 0;
};

float lanczos3(double x) {
  x = std::abs(x);
  if (x < 1e-9) return 1.0F;
  if (x >= 3.0) return 0.0F;
  const double pi_x = M_PI * x;
  return static_cast<float>(3.0 * std::sin(pi_x) * std::sin(pi_x / 3.0) / (pi_x * pi_x));
}

Filter filter_of(std::uint32_t from, std::uint32_t to) {
  const double scale = static_cast<double>(to) / from;
  // The kernel is widened by the reduction, so that every source pixel counts.
  const double support = 3.0 / std::min(scale, 1.0);
  Filter filter;
  filter.first.resize(to);
  filter.count.resize(to);
  filter.offset.resize(to);
  for (std::uint32_t at = 0; at < to; ++at) {
    const double centre = (at + 0.5) / scale - 0.5;
    const auto first = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - support + 1)));
    const auto last = static_cast<std::int64_t>(std::min<double>(from - 1, std::ceil(centre + support - 1)));
    const std::size_t offset = filter.weights.size();
    float sum = 0;
    for (std::int64_t source = first; source <= last; ++source) {
      const float weight = lanczos3((static_cast<double>(source) - centre) * std::min(scale, 1.0));
      filter.weights.push_back(weight);
      sum += weight;
    }
    if (sum != 0)
      for (std::size_t k = offset; k < filter.weights.size(); ++k) filter.weights[k] /= sum;
    filter.first[at] = static_cast<std::uint32_t>(first);
    filter.count[at] = static_cast<std::uint32_t>(filter.weights.size() - offset);
    filter.offset[at] = static_cast<std::uint32_t>(offset);
    filter.widest = std::max(filter.widest, filter.count[at]);
  }
  filter.spread.reserve(filter.weights.size());
  for (const float weight : filter.weights) filter.spread.push_back(Lanes{} + weight);
  return filter;
}

// One row of RGB pixels resampled across by `filter` into `out`, one Lanes a pixel.
void across(const std::uint8_t* source, std::uint32_t source_width, const Filter& filter, Lanes* widened,
            Lanes* out) {
  std::uint32_t from = 0;
#ifdef __SSE2__
  // Four bytes widened at once: the fourth, the next pixel's red, lands in the unused lane. The last pixel's
  // would lie past the row.
  const __m128i zero = _mm_setzero_si128();
  for (; from + 1 < source_width; ++from) {
    std::int32_t four;
    std::memcpy(&four, source + from * 3, sizeof four);
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);
    widened[from] = reinterpret_cast<Lanes>(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)));
  }
#endif
  for (; from < source_width; ++from) {
    const std::uint8_t* pixel = source + from * 3;
    widened[from] = __builtin_convertvector((PixelBytes{pixel[0], pixel[1], pixel[2], 0}), Lanes);
  }
  const std::size_t width = filter.first.size();
  std::size_t x = 0;
  for (; x + side_by_side <= width; x += side_by_side) {
    const Lanes* pixel[side_by_side];
    const Lanes* weight[side_by_side];
    Lanes sum[side_by_side] = {};
    std::uint32_t shared = filter.count[x];
    for (std::size_t i = 0; i < side_by_side; ++i) {
      pixel[i] = widened + filter.first[x + i];
      weight[i] = filter.spread.data() + filter.offset[x + i];
      shared = std::min(shared, filter.count[x + i]);
    }
    for (std::uint32_t k = 0; k < shared; ++k)
      for (std::size_t i = 0; i < side_by_side; ++i) sum[i] += weight[i][k] * pixel[i][k];
    for (std::size_t i = 0; i < side_by_side; ++i) {
      for (std::uint32_t k = shared; k < filter.count[x + i]; ++k) sum[i] += weight[i][k] * pixel[i][k];
      out[x + i] = sum[i];
    }
  }
  for (; x < width; ++x) {
    const Lanes* pixel = widened + filter.first[x];
    const Lanes* weight = filter.spread.data() + filter.offset[x];
    Lanes sum{};
    for (std::uint32_t k = 0; k < filter.count[x]; ++k) sum += weight[k] * pixel[k];
    out[x] = sum;
  }
}

// The nearest level to `value`, halves away from zero as std::lround has them, kept within 0 to 255.
[[maybe_unused]] std::uint8_t level_of(float value) {
  if (!(value > 0.0F)) return 0;
  // A float's value plus a half is exact as a double.
  const auto rounded = static_cast<std::int64_t>(static_cast<double>(value) + 0.5);
  return static_cast<std::uint8_t>(std::min<std::int64_t>(rounded, 255));
}

void put_pixel(const Lanes& sum, std::uint8_t* target) {
#ifdef __SSE2__
  // level_of on every lane at once: a lane not above zero (or no number) is 0, one above 255 is 255, and the
  // rest are rounded as doubles, where a float plus a half is exact.
  const __m128 kept =
      _mm_min_ps(_mm_max_ps(reinterpret_cast<__m128>(sum), _mm_setzero_ps()), _mm_set1_ps(255.0F));
  const __m128d half = _mm_set1_pd(0.5);
  const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(kept), half));
  const __m128i high = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(kept, kept)), half));
  const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(low, high), _mm_setzero_si128());
  const auto levels = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
  target[0] = static_cast<std::uint8_t>(levels);
  target[1] = static_cast<std::uint8_t>(levels >> 8);
  target[2] = static_cast<std::uint8_t>(levels >> 16);
#else
  for (int c = 0; c < 3; ++c) target[c] = level_of(sum[c]);
#endif
}

// Rows of pixels across summed down by `weight` into one row of RGB levels.
void down(const Lanes* const* rows, const Lanes* weight, std::uint32_t count, std::uint32_t width,
          std::uint8_t* target) {
  std::uint32_t x = 0;
  for (; x + side_by_side <= width; x += side_by_side) {
    Lanes sum[side_by_side] = {};
    for (std::uint32_t k = 0; k < count; ++k)
      for (std::size_t i = 0; i < side_by_side; ++i) sum[i] += weight[k] * rows[k][x + i];
    for (std::size_t i = 0; i < side_by_side; ++i) put_pixel(sum[i], target + (x + i) * 3);
  }
  for (; x < width; ++x) {
    Lanes sum{};
    for (std::uint32_t k = 0; k < count; ++k) sum += weight[k] * rows[k][x];
    put_pixel(sum, target + x * 3);
  }
}

// Buffers each thread keeps from one reduction to the next, up to a small picture's: freed, their pages
// would go back to the system at once and fault in again at the next cover of an import.
struct Kept {
  std::vector<std::uint8_t> decoded;
  std::vector<std::uint8_t> resampled;
  std::vector<Lanes> widened;
  std::vector<Lanes> ring;
  // The filters of the last sizes asked: an import's covers mostly share theirs.
  struct Sized {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    Filter filter;
  } horizontal, vertical;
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

const Filter& filter_for(Kept::Sized& sized, std::uint32_t from, std::uint32_t to) {
  if (sized.from != from || sized.to != to) sized = {from, to, filter_of(from, to)};
  return sized.filter;
}
constexpr std::size_t most_kept_bytes = 1 << 20;

// `buffer` emptied and kept for the next reduction when small enough, else freed.
template <class T>
void keep(std::vector<T>& in, std::vector<T>&& buffer) {
  buffer.clear();
  if (buffer.capacity() * sizeof(T) <= most_kept_bytes) in = std::move(buffer);
}

// `in` resampled to `width` by `height`, across then down. Each row across is made once, when the first row
// down that reads it is, and kept in a ring of as many rows as one row down reads: the rows of a photo are
// never held whole as floats.
Pixels resampled(const Pixels& in, std::uint32_t width, std::uint32_t height) {
  const Filter& horizontal = filter_for(kept.horizontal, in.width, width);
  const Filter& vertical = filter_for(kept.vertical, in.height, height);
  const std::uint32_t ring_rows = vertical.widest;
  std::vector<Lanes> widened = std::move(kept.widened);
  std::vector<Lanes> ring = std::move(kept.ring);
  widened.resize(in.width);
  ring.resize(static_cast<std::size_t>(ring_rows) * width);
  const auto slot = [&](std::uint32_t row) {
    return ring.data() + static_cast<std::size_t>(row % ring_rows) * width;
  };
  std::vector<const Lanes*> rows(ring_rows);
  // Rows across are made in order, and no row down reads below the one before it.
  std::uint32_t made = 0;
  Pixels out{width, height, std::move(kept.resampled)};
  out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint32_t first = vertical.first[y];
    const std::uint32_t count = vertical.count[y];
    for (; made < first + count; ++made)
      across(in.rgb.data() + static_cast<std::size_t>(made) * in.width * 3, in.width, horizontal,
             widened.data(), slot(made));
    for (std::uint32_t k = 0; k < count; ++k) rows[k] = slot(first + k);
    down(rows.data(), vertical.spread.data() + vertical.offset[y], count, width,
         out.rgb.data() + static_cast<std::size_t>(y) * width * 3);
  }
  keep(kept.widened, std::move(widened));
  keep(kept.ring, std::move(ring));
  return out;
}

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
    Pixels reduced = resampled(pixels, width, height);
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
