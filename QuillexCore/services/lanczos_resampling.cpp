#include "QuillexCore/services/lanczos_resampling.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QuillexCore/services/kept_buffers.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#define QUILLEX_AVX2 __attribute__((target("avx2")))
#endif

namespace quillex::core_services::lanczos {

namespace {

// Several outputs are summed side by side, so that each sum's additions wait on one another only.
constexpr std::size_t side_by_side = 4;

// A pixel in four floats: red, green, blue and an unused lane.
using FourLanes = float __attribute__((vector_size(16)));

// The taps of every output coordinate of one direction: output `at` reads `count[at]` source pixels from
// `first[at]` on, with the normalised weights from `weights[offset[at]]` on.
struct Filter {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::uint32_t> offset;
  std::vector<float> weights;
  // Each weight in every lane, so that a tap of four lanes multiplies a pixel with no broadcast of its own.
  std::vector<FourLanes> spread;
  // The most taps of any output.
  std::uint32_t widest = 0;
  // The outputs side_by_side at a time, each group's outputs with as many taps as its widest, padded with
  // zero weights (which add nothing to a sum): `grouped[group_offset[g] + k * side_by_side + i]` weighs
  // tap k of output `g * side_by_side + i`.
  std::vector<std::uint32_t> group_taps;
  std::vector<std::uint32_t> group_offset;
  std::vector<float> grouped;
};

float lanczos3(double x) {
  x = std::abs(x);
  if (x < 1e-9) return 1.0F;
  if (x >= 3.0) return 0.0F;
  const double pi_x = M_PI * x;
  return static_cast<float>(3.0 * std::sin(pi_x) * std::sin(pi_x / 3.0) / (pi_x * pi_x));
}

void group(Filter& filter) {
  const std::size_t outputs = filter.first.size();
  for (std::size_t x = 0; x + side_by_side <= outputs; x += side_by_side) {
    std::uint32_t taps = 0;
    for (std::size_t i = 0; i < side_by_side; ++i) taps = std::max(taps, filter.count[x + i]);
    filter.group_taps.push_back(taps);
    filter.group_offset.push_back(static_cast<std::uint32_t>(filter.grouped.size()));
    for (std::uint32_t k = 0; k < taps; ++k)
      for (std::size_t i = 0; i < side_by_side; ++i)
        filter.grouped.push_back(k < filter.count[x + i] ? filter.weights[filter.offset[x + i] + k] : 0.0F);
  }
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
  for (const float weight : filter.weights) filter.spread.push_back(FourLanes{} + weight);
  group(filter);
  return filter;
}

// The nearest level to `value`, halves away from zero as std::lround has them, kept within 0 to 255.
std::uint8_t level_of(float value) {
  if (!(value > 0.0F)) return 0;
  // A float's value plus a half is exact as a double.
  const auto rounded = static_cast<std::int64_t>(static_cast<double>(value) + 0.5);
  return static_cast<std::uint8_t>(std::min<std::int64_t>(rounded, 255));
}

// Four lanes: a pixel a vector, summed in one vector operation a tap. Each lane is still the sum its channel
// alone would be, term by term in the same order.
namespace four {

using Pixel = FourLanes;
using PixelBytes = std::uint8_t __attribute__((vector_size(4)));

// One row of RGB pixels resampled across by `filter` into `out`, one Pixel each.
void across(const std::uint8_t* source, std::uint32_t source_width, const Filter& filter, Pixel* widened,
            Pixel* out) {
  std::uint32_t from = 0;
#ifdef __SSE2__
  // Four bytes widened at once: the fourth, the next pixel's red, lands in the unused lane. The last pixel's
  // would lie past the row.
  const __m128i zero = _mm_setzero_si128();
  for (; from + 1 < source_width; ++from) {
    std::int32_t bytes;
    std::memcpy(&bytes, source + from * 3, sizeof bytes);
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
    widened[from] = reinterpret_cast<Pixel>(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)));
  }
#endif
  for (; from < source_width; ++from) {
    const std::uint8_t* pixel = source + from * 3;
    widened[from] = __builtin_convertvector((PixelBytes{pixel[0], pixel[1], pixel[2], 0}), Pixel);
  }
  const std::size_t width = filter.first.size();
  std::size_t x = 0;
  for (; x + side_by_side <= width; x += side_by_side) {
    const Pixel* pixel[side_by_side];
    const Pixel* weight[side_by_side];
    Pixel sum[side_by_side] = {};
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
    const Pixel* pixel = widened + filter.first[x];
    const Pixel* weight = filter.spread.data() + filter.offset[x];
    Pixel sum{};
    for (std::uint32_t k = 0; k < filter.count[x]; ++k) sum += weight[k] * pixel[k];
    out[x] = sum;
  }
}

void put_pixel(const Pixel& sum, std::uint8_t* target) {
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
void down(const Pixel* const* rows, const Pixel* weight, std::uint32_t count, std::uint32_t width,
          std::uint8_t* target) {
  std::uint32_t x = 0;
  for (; x + side_by_side <= width; x += side_by_side) {
    Pixel sum[side_by_side] = {};
    for (std::uint32_t k = 0; k < count; ++k)
      for (std::size_t i = 0; i < side_by_side; ++i) sum[i] += weight[k] * rows[k][x + i];
    for (std::size_t i = 0; i < side_by_side; ++i) put_pixel(sum[i], target + (x + i) * 3);
  }
  for (; x < width; ++x) {
    Pixel sum{};
    for (std::uint32_t k = 0; k < count; ++k) sum += weight[k] * rows[k][x];
    put_pixel(sum, target + x * 3);
  }
}

// The buffers each thread keeps for its next image.
struct Kept {
  std::vector<Pixel> widened;
  std::vector<Pixel> ring;
};
thread_local Kept kept;

// Each row across is made once, when the first row down that reads it is, and kept in a ring of as many
// rows as one row down reads: the rows of a photo are never held whole as floats.
void resample(const Pixels& in, const Filter& horizontal, const Filter& vertical, Pixels& out) {
  const std::uint32_t ring_rows = vertical.widest;
  std::vector<Pixel> widened = std::move(kept.widened);
  std::vector<Pixel> ring = std::move(kept.ring);
  widened.resize(in.width);
  ring.resize(static_cast<std::size_t>(ring_rows) * out.width);
  const auto slot = [&](std::uint32_t row) {
    return ring.data() + static_cast<std::size_t>(row % ring_rows) * out.width;
  };
  std::vector<const Pixel*> rows(ring_rows);
  // Rows across are made in order, and no row down reads below the one before it.
  std::uint32_t made = 0;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const std::uint32_t first = vertical.first[y];
    const std::uint32_t count = vertical.count[y];
    for (; made < first + count; ++made)
      across(in.rgb.data() + static_cast<std::size_t>(made) * in.width * 3, in.width, horizontal,
             widened.data(), slot(made));
    for (std::uint32_t k = 0; k < count; ++k) rows[k] = slot(first + k);
    down(rows.data(), vertical.spread.data() + vertical.offset[y], count, out.width,
         out.rgb.data() + static_cast<std::size_t>(y) * out.width * 3);
  }
  keep(kept.widened, std::move(widened));
  keep(kept.ring, std::move(ring));
}

}  // namespace four

#ifdef QUILLEX_AVX2
// Eight lanes: two rows across at once, a pixel of each in a vector (red, green, blue and an unused lane
// each), then rows down three floats a pixel, eight levels a vector. Each level is summed term by term as
// with four lanes, each product rounded before its addition: a fused multiply-add would round differently.
namespace eight {

struct alignas(32) PixelPair {
  float lanes[8];
};

QUILLEX_AVX2 void store_pair(__m256 sum, std::size_t at, float* out_a, float* out_b) {
  // Three levels a pixel: the unused lane is overwritten by the next pixel's red, and past the last pixel
  // lies one float of the row's padding.
  _mm_storeu_ps(out_a + at * 3, _mm256_castps256_ps128(sum));
  _mm_storeu_ps(out_b + at * 3, _mm256_extractf128_ps(sum, 1));
}

// Rows `a` and `b` of RGB pixels resampled across by `filter` into rows of three floats a pixel.
// `widened` holds a pixel pair for each source pixel, and zeros for the widest filter past them, which the
// zero weights of a group's padded taps read.
QUILLEX_AVX2 void across(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t source_width,
                         const Filter& filter, PixelPair* widened, float* out_a, float* out_b) {
  std::uint32_t from = 0;
  // Four bytes of each row at once, the fourth, the next pixel's red, in the unused lane; the last pixel's
  // would lie past the row.
  for (; from + 1 < source_width; ++from) {
    std::int32_t bytes_a;
    std::int32_t bytes_b;
    std::memcpy(&bytes_a, a + from * 3, sizeof bytes_a);
    std::memcpy(&bytes_b, b + from * 3, sizeof bytes_b);
    const __m128i both = _mm_unpacklo_epi32(_mm_cvtsi32_si128(bytes_a), _mm_cvtsi32_si128(bytes_b));
    _mm256_store_ps(widened[from].lanes, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(both)));
  }
  const std::uint8_t* last_a = a + from * 3;
  const std::uint8_t* last_b = b + from * 3;
  _mm256_store_ps(widened[from].lanes,
                  _mm256_setr_ps(last_a[0], last_a[1], last_a[2], 0, last_b[0], last_b[1], last_b[2], 0));
  const std::size_t width = filter.first.size();
  std::size_t x = 0;
  for (std::size_t g = 0; x + side_by_side <= width; x += side_by_side, ++g) {
    const PixelPair* pixel[side_by_side];
    __m256 sum[side_by_side];
    for (std::size_t i = 0; i < side_by_side; ++i) {
      pixel[i] = widened + filter.first[x + i];
      sum[i] = _mm256_setzero_ps();
    }
    const float* weight = filter.grouped.data() + filter.group_offset[g];
    for (std::uint32_t k = 0; k < filter.group_taps[g]; ++k, weight += side_by_side)
      for (std::size_t i = 0; i < side_by_side; ++i)
        sum[i] = _mm256_add_ps(
            sum[i], _mm256_mul_ps(_mm256_broadcast_ss(weight + i), _mm256_load_ps(pixel[i][k].lanes)));
    for (std::size_t i = 0; i < side_by_side; ++i) store_pair(sum[i], x + i, out_a, out_b);
  }
  for (; x < width; ++x) {
    const PixelPair* pixel = widened + filter.first[x];
    const float* weight = filter.weights.data() + filter.offset[x];
    __m256 sum = _mm256_setzero_ps();
    for (std::uint32_t k = 0; k < filter.count[x]; ++k)
      sum =
          _mm256_add_ps(sum, _mm256_mul_ps(_mm256_broadcast_ss(weight + k), _mm256_load_ps(pixel[k].lanes)));
    store_pair(sum, x, out_a, out_b);
  }
}

// level_of on eight lanes: kept within 0 to 255 (a lane of no number is 0), then the whole part, one more
// when the rest is a half or over. The rest of a float less its whole part is exact.
QUILLEX_AVX2 __m256i levels_of(__m256 sum) {
  const __m256 kept = _mm256_min_ps(_mm256_max_ps(sum, _mm256_setzero_ps()), _mm256_set1_ps(255.0F));
  const __m256i whole = _mm256_cvttps_epi32(kept);
  const __m256 rest = _mm256_sub_ps(kept, _mm256_cvtepi32_ps(whole));
  // A lane's comparison is all ones, -1, where its rest reaches a half.
  return _mm256_sub_epi32(whole, _mm256_castps_si256(_mm256_cmp_ps(rest, _mm256_set1_ps(0.5F), _CMP_GE_OQ)));
}

QUILLEX_AVX2 __m256 summed(const float* const* rows, const float* weight, std::uint32_t count,
                           std::size_t at) {
  __m256 sum = _mm256_setzero_ps();
  for (std::uint32_t k = 0; k < count; ++k)
    sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_broadcast_ss(weight + k), _mm256_loadu_ps(rows[k] + at)));
  return sum;
}

// Rows of `values` floats summed down by `weight` into one row of as many levels.
QUILLEX_AVX2 void down(const float* const* rows, const float* weight, std::uint32_t count, std::size_t values,
                       std::uint8_t* target) {
  std::size_t at = 0;
  for (; at + 32 <= values; at += 32) {
    __m256 sum[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    for (std::uint32_t k = 0; k < count; ++k) {
      const __m256 w = _mm256_broadcast_ss(weight + k);
      for (int i = 0; i < 4; ++i)
        sum[i] = _mm256_add_ps(sum[i], _mm256_mul_ps(w, _mm256_loadu_ps(rows[k] + at + 8 * i)));
    }
    // Packing works within each half of the vectors: the last permutation puts the levels back in order.
    const __m256i low = _mm256_packs_epi32(levels_of(sum[0]), levels_of(sum[1]));
    const __m256i high = _mm256_packs_epi32(levels_of(sum[2]), levels_of(sum[3]));
    const __m256i levels = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high),
                                                       _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + at), levels);
  }
  for (; at + 8 <= values; at += 8) {
    const __m256i levels = levels_of(summed(rows, weight, count, at));
    const __m128i words =
        _mm_packs_epi32(_mm256_castsi256_si128(levels), _mm256_extracti128_si256(levels, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(target + at), _mm_packus_epi16(words, words));
  }
  for (; at < values; ++at) {
    float sum = 0;
    for (std::uint32_t k = 0; k < count; ++k) sum += weight[k] * rows[k][at];
    target[at] = level_of(sum);
  }
}

// The buffers each thread keeps for its next image.
struct Kept {
  std::vector<PixelPair> widened;
  std::vector<float> ring;
};
thread_local Kept kept;

// As four lanes' resampling, with rows across made two at a time: the ring holds one row more than a row
// down reads, for the second of a pair made ahead.
QUILLEX_AVX2 void resample(const Pixels& in, const Filter& horizontal, const Filter& vertical, Pixels& out) {
  const std::uint32_t ring_rows = vertical.widest + 1;
  const std::size_t values = static_cast<std::size_t>(out.width) * 3;
  const std::size_t stride = (values + 1 + 7) / 8 * 8;
  std::vector<PixelPair> widened = std::move(kept.widened);
  std::vector<float> ring = std::move(kept.ring);
  // Zeros past the source's pixels, for the padded taps; what earlier images left there are levels, which a
  // zero weight turns to zeros too.
  widened.resize(in.width + horizontal.widest);
  ring.resize(ring_rows * stride);
  const auto slot = [&](std::uint32_t row) {
    return ring.data() + static_cast<std::size_t>(row % ring_rows) * stride;
  };
  const auto source = [&](std::uint32_t row) {
    return in.rgb.data() + static_cast<std::size_t>(row) * in.width * 3;
  };
  std::vector<const float*> rows(ring_rows);
  std::uint32_t made = 0;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const std::uint32_t first = vertical.first[y];
    const std::uint32_t count = vertical.count[y];
    // The last row of an odd height is made as a pair of itself.
    for (; made < first + count; made += 2) {
      const std::uint32_t second = std::min(made + 1, in.height - 1);
      across(source(made), source(second), in.width, horizontal, widened.data(), slot(made), slot(second));
    }
    for (std::uint32_t k = 0; k < count; ++k) rows[k] = slot(first + k);
    down(rows.data(), vertical.weights.data() + vertical.offset[y], count, values,
         out.rgb.data() + static_cast<std::size_t>(y) * values);
  }
  keep(kept.widened, std::move(widened));
  keep(kept.ring, std::move(ring));
}

}  // namespace eight
#endif

// The filters of the last sizes asked: an import's covers mostly share theirs.
struct Sized {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  Filter filter;
};
thread_local Sized horizontal_kept, vertical_kept;

const Filter& filter_for(Sized& sized, std::uint32_t from, std::uint32_t to) {
  if (sized.from != from || sized.to != to) sized = {from, to, filter_of(from, to)};
  return sized.filter;
}

}  // namespace

Lanes widest_lanes() {
#ifdef QUILLEX_AVX2
  // Whether the processor has AVX2 and the system keeps its registers across switches.
  static const Lanes widest = __builtin_cpu_supports("avx2") ? Lanes::eight : Lanes::four;
  return widest;
#else
  return Lanes::four;
#endif
}

Pixels resampled(const Pixels& in, std::uint32_t width, std::uint32_t height,
                 std::vector<std::uint8_t> buffer, [[maybe_unused]] Lanes lanes) {
  const Filter& horizontal = filter_for(horizontal_kept, in.width, width);
  const Filter& vertical = filter_for(vertical_kept, in.height, height);
  Pixels out{width, height, std::move(buffer)};
  out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
#ifdef QUILLEX_AVX2
  if (lanes == Lanes::eight) {
    eight::resample(in, horizontal, vertical, out);
    return out;
  }
#endif
  four::resample(in, horizontal, vertical, out);
  return out;
}

}  // namespace quillex::core_services::lanczos
