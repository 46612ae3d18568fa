// The plain JPEGs' resampling on each width of lanes the processor runs: the same bytes from every width.
#include "QuillexCore/services/lanczos_resampling.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quillex::core_services::lanczos {
namespace {

// Noise over the whole range, so that the filter's lobes overshoot both ends; every third column of a
// checkerboard's cases flips between black and white.
Pixels pixels(std::uint32_t width, std::uint32_t height, bool checkerboard) {
  std::mt19937 random(width * 7919 + height);
  Pixels made{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  for (std::size_t i = 0; i < made.rgb.size(); ++i) {
    const std::size_t x = i / 3 % width;
    const std::size_t y = i / 3 / width;
    made.rgb[i] = checkerboard ? ((x / 3 + y) % 2 == 0 ? 0 : 255) : static_cast<std::uint8_t>(random());
  }
  return made;
}

struct Case {
  const char* what;
  std::uint32_t width, height, to_width, to_height;
  bool checkerboard;
};

const Case cases[] = {
    {"a wide photo to its large size", 4100, 300, 2048, 150, false},
    {"a cover to its thumbnail", 240, 320, 192, 256, false},
    {"a cover's checkerboard", 240, 320, 192, 256, true},
    {"fewer outputs than are summed side by side, an odd height", 7, 9, 3, 2, false},
    {"one column", 1, 5, 1, 2, true},
    {"one row", 33, 1, 17, 1, false},
    {"every tap cut by an edge", 20, 30, 5, 4, true},
};

Pixels resampled_on_a_thread_of_its_own(const Pixels& in, std::uint32_t width, std::uint32_t height,
                                        Lanes lanes) {
  Pixels out;
  std::thread([&] { out = resampled(in, width, height, {}, lanes); }).join();
  return out;
}

TEST(LanczosResampling, EveryWidthOfLanesGivesTheSameBytes) {
  if (widest_lanes() == Lanes::four) GTEST_SKIP() << "this processor runs four lanes only";
  // The wide lanes on one thread, case after case, so that each starts from the buffers the one before left.
  for (const Case& c : cases) {
    const Pixels in = pixels(c.width, c.height, c.checkerboard);
    const Pixels four = resampled_on_a_thread_of_its_own(in, c.to_width, c.to_height, Lanes::four);
    const Pixels eight = resampled(in, c.to_width, c.to_height, {}, Lanes::eight);
    ASSERT_EQ(eight.rgb.size(), static_cast<std::size_t>(c.to_width) * c.to_height * 3) << c.what;
    EXPECT_EQ(std::pair(eight.width, eight.height), std::pair(c.to_width, c.to_height)) << c.what;
    EXPECT_TRUE(eight.rgb == four.rgb) << c.what;
  }
}

// Two rows to one weigh each half: a level between two whole ones is rounded away from zero, in every part of
// a row (48 levels: a wide row's vectors of 32 and of 8, and its rest).
TEST(LanczosResampling, RoundsAHalfLevelUp) {
  Pixels in{16, 2, std::vector<std::uint8_t>(96)};
  std::vector<std::uint8_t> want(48);
  for (std::size_t i = 0; i < want.size(); ++i) {
    in.rgb[i] = static_cast<std::uint8_t>(i * 5);
    in.rgb[48 + i] = want[i] = static_cast<std::uint8_t>(i * 5 + 1);
  }
  std::vector<Lanes> widths{Lanes::four};
  if (widest_lanes() == Lanes::eight) widths.push_back(Lanes::eight);
  for (const Lanes lanes : widths)
    EXPECT_EQ(resampled(in, 16, 1, {}, lanes).rgb, want) << (lanes == Lanes::eight ? "eight" : "four");
}

}  // namespace
}  // namespace quillex::core_services::lanczos
