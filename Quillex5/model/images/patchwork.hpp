#pragma once

// The pile of up to four cover images that pictures a group of cards or a collection: a fixed arrangement
// for the number of images, jittered by a generator seeded from a text (a group's id), so that the same seed
// always gives the same pile and different seeds slightly different ones.
//
//   for (const auto& place : patchwork::places(3, group.id)) draw(image, place);
//
// Any thread: plain values.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillex::app::patchwork {

// One image of the pile. The centre is at (x·width, y·height) from the top left, the frame size·width by
// size·height, turned by `angle` degrees clockwise on screen.
struct Place {
  double x = 0;
  double y = 0;
  double size = 0;
  double angle = 0;
  bool operator==(const Place&) const = default;
};

// The most images a pile draws; the others are left out.
inline constexpr int max_images = 4;

// The generator's first state: FNV-1a of the text's bytes, 1 for a hash of 0.
std::uint64_t seed_number(std::string_view seed);
// The places of a pile of `count` images (at most four), in drawing order; none for a count below 1.
std::vector<Place> places(int count, std::string_view seed);

// Where a bitmap of the pile draws an image of `width` by `height` pixels on a square of `side` pixels: the
// box of its place less its mat, the image lying flat within it when wide, standing when tall.
struct Drawn {
  double width = 0;
  double height = 0;
};
Drawn drawn_size(const Place& place, double side, int width, int height);
// The side of the bitmap for a side asked: its whole part, at least 16; none for a side that is no finite
// number.
std::optional<int> bitmap_side(double side);

}  // namespace quillex::app::patchwork
