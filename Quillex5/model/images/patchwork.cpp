// The arrangement of a pile of cover images.

#include "Quillex5/model/images/patchwork.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillex::app::patchwork {
namespace {

// Builds a repeatable pile: the seed text becomes a generator state, whose draws nudge the fixed
// places for the number of images. Row n - 1 of this table arranges n images. The draws are taken
// in the order x, y, size, angle for one image after another, so reordering them or adding one
// alters the existing piles.
constexpr std::array<std::array<Place, 4>, 4> pile_templates{{
    {{{0.5, 0.5, 0.84, -2}}},
    {{{0.37, 0.43, 0.68, -8}, {0.63, 0.57, 0.68, 7}}},
    {{{0.3, 0.56, 0.6, -13}, {0.7, 0.56, 0.6, 12}, {0.5, 0.45, 0.62, -1}}},
    {{{0.31, 0.31, 0.54, -9}, {0.69, 0.33, 0.54, 8}, {0.33, 0.69, 0.54, 6}, {0.67, 0.67, 0.54, -7}}},
}};

// One step of xorshift64, then an offset within ±amplitude in steps of a thousandth of it.
double jitter(std::uint64_t& state, double amplitude) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  // Draws run from 0 to 2000: 0 gives minus the amplitude, 1000 gives no offset and 2000 the full
  // amplitude.
  const auto draw = static_cast<double>(state % 2001);
  return (draw / 1000 - 1) * amplitude;
}

}  // namespace

std::uint64_t seed_number(std::string_view seed) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char byte : seed) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ull;
  }
  // Shifts and xors never leave a state of 0, so each jitter would be the same.
  return hash == 0 ? 1 : hash;
}

std::vector<Place> places(int count, std::string_view seed) {
  if (count < 1) return {};
  const int used = std::min(count, max_images);
  std::uint64_t state = seed_number(seed);
  std::vector<Place> list;
  for (int at = 0; at < used; ++at) {
    Place place = pile_templates[static_cast<std::size_t>(used - 1)][static_cast<std::size_t>(at)];
    place.x += jitter(state, 0.035);
    place.y += jitter(state, 0.035);
    place.size += jitter(state, 0.04);
    place.angle += jitter(state, 4);
    list.push_back(place);
  }
  return list;
}

Drawn drawn_size(const Place& place, double side, int width, int height) {
  const double unit = side / 150;
  const double aspect = static_cast<double>(width) / (height < 2 ? 1 : height);
  // The mat takes 6 units of 1/150 side. For a side of 300 and a size of 0.6 the box is 180 - 12 =
  // 168, and a 200 by 100 image is drawn 168 by 84.
  const double box = place.size * side - 6 * unit;
  return aspect >= 1 ? Drawn{box, box / aspect} : Drawn{box * aspect, box};
}

std::optional<int> bitmap_side(double side) {
  // The bound comes before the cast, since converting a double outside int's range is undefined.
  if (!std::isfinite(side) || side > 1 << 16) return std::nullopt;
  return std::max(16, static_cast<int>(side));
}

}  // namespace quillex::app::patchwork
