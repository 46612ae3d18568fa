// Where a window stands on the screens there are: fitted into a screen, the nearest screen, and where a
// window opens with and without a kept frame.
#include "Quillex5/model/screen_place.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillex::app::screen_place {
namespace {

// A 1024 by 768 laptop with a panel of 28 at its top, and a 1920 by 1080 screen at its right.
const Box laptop{0, 28, 1024, 740};
const Box wide{1024, 0, 1920, 1080};

TEST(ScreenPlaceTest, AFrameIsMovedThenShrunkJustEnoughToStandWithinItsArea) {
  const struct {
    Box frame;
    Box fitted;
  } cases[] = {
      {{100, 100, 800, 500}, {100, 100, 800, 500}},  // already whole
      {{600, 400, 800, 500}, {224, 268, 800, 500}},  // past the right and bottom edges
      {{-50, 0, 800, 500}, {0, 28, 800, 500}},       // over the left edge and under the panel
      {{40, 60, 1200, 760}, {0, 28, 1024, 740}},     // larger than the area
      {{900, 30, 400, 800}, {624, 28, 400, 740}},    // too tall only
  };
  for (const auto& test : cases) EXPECT_EQ(within(test.frame, laptop), test.fitted) << test.frame.x;
}

TEST(ScreenPlaceTest, TheNearestScreenHoldsTheMostOfTheFrameElseIsClosest) {
  const std::vector<Box> areas{laptop, wide};
  EXPECT_EQ(nearest({900, 100, 400, 300}, areas), 1u);  // 276 of its width on the wide screen
  EXPECT_EQ(nearest({800, 100, 400, 300}, areas), 0u);
  EXPECT_EQ(nearest({-3000, 200, 400, 300}, areas), 0u);  // on no screen: the closer one
  EXPECT_EQ(nearest({5000, 200, 400, 300}, areas), 1u);
  EXPECT_EQ(nearest({0, 0, 10, 10}, {}), std::nullopt);
}

TEST(ScreenPlaceTest, AWindowOpensAtItsKeptFrameOnAScreenThereElseFittedToTheNearest) {
  const Box preferred{0, 0, 1200, 760};
  const struct {
    const char* name;
    std::optional<Box> kept;
    std::vector<Box> areas;
    Box opened;
  } cases[] = {
      {"first launch on the laptop", std::nullopt, {laptop}, {0, 28, 1024, 740}},
      {"first launch, the laptop the main screen beside a wide one",
       std::nullopt,
       {laptop, wide},
       {0, 28, 1024, 740}},
      {"first launch, the wide screen the main one", std::nullopt, {wide, laptop}, {1384, 160, 1200, 760}},
      {"first launch at 1024 by 600", std::nullopt, {{0, 0, 1024, 600}}, {0, 0, 1024, 600}},
      {"kept on the laptop", Box{12, 40, 1000, 650}, {laptop, wide}, {12, 40, 1000, 650}},
      {"kept on the wide screen, still there",
       Box{1500, 100, 1300, 800},
       {laptop, wide},
       {1500, 100, 1300, 800}},
      {"kept on the wide screen, gone", Box{1500, 100, 1300, 800}, {laptop}, {0, 28, 1024, 740}},
      {"kept half off the laptop", Box{700, 300, 600, 400}, {laptop}, {424, 300, 600, 400}},
      {"kept empty", Box{0, 0, 0, 0}, {laptop}, {0, 28, 1024, 740}},
  };
  for (const auto& test : cases)
    EXPECT_EQ(opening(test.kept, preferred, test.areas, 0), test.opened) << test.name;
}

TEST(ScreenPlaceTest, AWindowOpenedFromAnotherStandsCentredOverItAndWholeOnTheScreen) {
  const Box settings{0, 0, 560, 360};
  EXPECT_EQ(centred_over(settings, laptop, laptop), (Box{232, 218, 560, 360}));
  EXPECT_EQ(centred_over(settings, {300, 200, 700, 500}, laptop), (Box{370, 270, 560, 360}));
  // Over a window near the screen's edge, or smaller than itself, it stays whole on the screen.
  EXPECT_EQ(centred_over(settings, {800, 500, 300, 200}, laptop), (Box{464, 408, 560, 360}));
  EXPECT_EQ(centred_over({0, 0, 480, 900}, {100, 100, 600, 400}, laptop), (Box{160, 28, 480, 740}));
}

}  // namespace
}  // namespace quillex::app::screen_place
