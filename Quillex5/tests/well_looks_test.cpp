// What the image wells show under the pointer or a drag, decided without a window: the highlight, the hover
// frame, the lit placeholder, the pastilles' looks, the thumbnail a drop points at and the grid's places.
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

TEST(WellLooksTest, ADropLightsThePlaceholdersBorderAndFillButNotItsTextsAndTheFocusItsBorder) {
  struct Case {
    bool targeted, focused;
    double hovering, border, texts, fill;
  };
  for (const Case& c : {Case{false, false, 0, 0, 0, 0.0}, Case{false, false, 1, 1, 1, 0.08},
                        Case{false, false, 0.5, 0.5, 0.5, 0.04}, Case{true, false, 0, 1, 0, 0.15},
                        Case{true, false, 1, 1, 1, 0.15}, Case{false, true, 0, 1, 0, 0.0},
                        Case{false, true, 0.5, 1, 0.5, 0.04}}) {
    const auto look = placeholder(c.targeted, c.focused, c.hovering);
    EXPECT_DOUBLE_EQ(look.accent_border, c.border) << c.targeted << c.hovering;
    EXPECT_DOUBLE_EQ(look.accent_texts, c.texts) << c.targeted << c.hovering;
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

TEST(WellLooksTest, APastilleGrowsAndDarkensUnderThePointerAndShrinksWhenPressed) {
  EXPECT_EQ(pastille(0, 0), (PastilleLook{0.62, 0.85, 0.35, 2, 1}));
  EXPECT_EQ(pastille(1, 0), (PastilleLook{0.8, 1, 0.45, 3, 1.12}));
  EXPECT_EQ(pastille(1, 1), (PastilleLook{0.9, 1, 0.45, 3, 0.94}));
  // Halfway through the hover fade, halfway between the two looks.
  EXPECT_DOUBLE_EQ(pastille(0.5, 0).scale, 1.06);
  EXPECT_DOUBLE_EQ(pastille(0.5, 0).fill, 0.71);
}

TEST(WellLooksTest, TheGalleryGridFillsItsRowsFromTheCorner) {
  EXPECT_EQ(grid_place(0, 3, 90), (Place{1, 1}));
  EXPECT_EQ(grid_place(2, 3, 90), (Place{181, 1}));
  EXPECT_EQ(grid_place(4, 3, 90), (Place{91, 91}));
  EXPECT_EQ(grid_place(4, 0, 90), (Place{1, 361})) << "a well narrower than a cell still has one column";
}

}  // namespace
}  // namespace quillex::app::testing
