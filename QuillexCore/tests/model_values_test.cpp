// What the windows add to the core's value rules: frames by their exact names, whether a pane shows groups,
// and whether a text goes past the field limits.
#include <gtest/gtest.h>

#include <string>

#include "QuillexCore/values/field_limit_values.hpp"
#include "QuillexCore/values/illustration_values.hpp"
#include "QuillexCore/values/view_values.hpp"
#include "json/reader.hpp"

namespace quillex::core_services {
namespace {

TEST(IllustrationValues, FramesByExactNameAndReservedIds) {
  EXPECT_EQ(IllustrationFrames::from_raw("none"), IllustrationFrames::Frame::None);
  EXPECT_EQ(IllustrationFrames::from_raw("print"), IllustrationFrames::Frame::Print);
  EXPECT_FALSE(IllustrationFrames::from_raw("hidden"));
  EXPECT_FALSE(IllustrationFrames::from_raw("Print"));
  // A line's frame still falls back to the thumbnail.
  EXPECT_EQ(IllustrationFrames::Frame::from_line("hidden"), IllustrationFrames::Frame::Thumbnail);
  EXPECT_EQ(Illustration::id_of_quillex4("illus-generic.png"), Illustration::generic);
}

TEST(ViewValues, OnlyAGroupedGridOrGalleryWithAFieldShowsGroups) {
  struct Case {
    model::views::PaneView view;
    bool grouped;
    std::vector<std::string> group;
    bool shows;
  };
  const Case cases[] = {
      {model::views::PaneView::Grid, true, {"f"}, true},
      {model::views::PaneView::Gallery, true, {"f"}, true},
      {model::views::PaneView::Table, true, {"f"}, false},
      {model::views::PaneView::Grid, false, {"f"}, false},
      {model::views::PaneView::Grid, true, {}, false},
  };
  for (const Case& c : cases) {
    model::views::Pane pane;
    pane.view = c.view;
    pane.grouped = c.grouped;
    pane.group = c.group;
    EXPECT_EQ(ViewValues::shows_groups(pane), c.shows) << c.view.name() << c.grouped << c.group.size();
  }
  // The older name "grouped" reads as a grouped grid, which shows groups once it has a field.
  auto read =
      model::views::ViewSettings::from_value(json::parse(R"({"panes": [{"view": "grouped"}]})")->value());
  ASSERT_EQ(read.panes.size(), 1u);
  EXPECT_FALSE(ViewValues::shows_groups(read.panes[0]));
  read.panes[0].group = {"f"};
  EXPECT_TRUE(ViewValues::shows_groups(read.panes[0]));
  EXPECT_EQ(model::views::ViewSettings::id(ViewValues::trash, ViewValues::all_devices.back()), "trash.phone");
}

TEST(TextLimits, TooLongBeyondEitherLimitByBytes) {
  EXPECT_FALSE(TextLimits::is_too_long(std::string(16384, 'a')));
  EXPECT_TRUE(TextLimits::is_too_long(std::string(16385, 'a')));
  EXPECT_EQ(TextLimits::shown(std::string(16383, 'a') + "\u00e9").size(), 16383u);
  EXPECT_FALSE(TextLimits::is_too_long_to_read(std::string(100000, 'a')));
  EXPECT_TRUE(TextLimits::is_too_long_to_read(std::string(100001, 'a')));
  EXPECT_EQ(TextLimits::read(std::string(100001, 'a')).size(), 100000u);
}

}  // namespace
}  // namespace quillex::core_services
