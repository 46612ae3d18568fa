// What the image wells show under the pointer or a drag, decided without a window: the highlight, the hover
// frame, the lit placeholder, the thumbnail a drop points at, and the fades that reduced motion skips.
#include "Quillex5/model/images/well_looks.hpp"

#include <gtest/gtest.h>

namespace quillex::app::testing {
namespace {

using namespace well_looks;

TEST(WellLooksTest, TheHighlightAndTheHoverFrameShowOnlyWhenTheyShould) {
  EXPECT_TRUE(image_highlight(true, true, false));
  EXPECT_TRUE(image_highlight(true, false, true));
  EXPECT_FALSE(image_highlight(true, false, false));
  // The empty well's placeholder lights itself: no frame over it.
  EXPECT_FALSE(image_highlight(false, true, true));
  EXPECT_TRUE(hover_frame(true, true));
  EXPECT_FALSE(hover_frame(false, true));
  EXPECT_FALSE(hover_frame(true, false));
}

TEST(WellLooksTest, ADropLightsThePlaceholdersBorderAndFillButNotItsTexts) {
  struct Case {
    bool targeted, hovering, border, texts;
    double fill;
  };
  for (const Case& c : {Case{false, false, false, false, 0.0}, Case{false, true, true, true, 0.08},
                        Case{true, false, true, false, 0.15}, Case{true, true, true, true, 0.15}}) {
    const auto look = placeholder(c.targeted, c.hovering);
    EXPECT_EQ(look.accent_border, c.border) << c.targeted << c.hovering;
    EXPECT_EQ(look.accent_texts, c.texts) << c.targeted << c.hovering;
    EXPECT_DOUBLE_EQ(look.fill, c.fill) << c.targeted << c.hovering;
  }
  EXPECT_DOUBLE_EQ(gallery_fill(true), 0.15);
  EXPECT_DOUBLE_EQ(gallery_fill(false), 0.0);
}

TEST(WellLooksTest, ADragPointsAtTheThumbnailUnderItAndItsHalf) {
  // Five thumbnails of 90 in rows of three.
  struct Case {
    int x, y;
    std::optional<DropMark> mark;
  };
  for (const Case& c :
       {Case{10, 10, DropMark{0, false}}, Case{80, 10, DropMark{0, true}}, Case{45, 10, DropMark{0, false}},
        Case{46, 10, DropMark{0, true}}, Case{100, 100, DropMark{4, false}}, Case{200, 100, std::nullopt},
        Case{275, 10, std::nullopt}, Case{10, 200, std::nullopt}, Case{-1, 10, std::nullopt}})
    EXPECT_EQ(drop_mark(c.x, c.y, 90, 3, 5), c.mark) << c.x << "," << c.y;
  EXPECT_EQ(drop_mark(10, 10, 90, 3, 0), std::nullopt);
}

TEST(WellLooksTest, ReducedMotionChangesAtOnce) {
  EXPECT_EQ(fade_ms(false), 120);
  EXPECT_EQ(fade_ms(true), 0);
  EXPECT_EQ(fade_ms(true, 250), 0);
}

}  // namespace
}  // namespace quillex::app::testing
