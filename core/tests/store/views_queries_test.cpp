/*
 * Checks which settings `view_settings` finds for an element on a device, and what line
 * `view_line` builds to store new ones. `SetUp` stores lists, families and per-device lines that
 * each sort by a different field, so the sort read back tells which line it came from. `view_line`
 * returns a change that the test writes itself before `view_settings` can read it back.
 */
#include "store/views_queries.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/json.hpp"
#include "store/fixture_base.hpp"
#include "store/store_fixture.hpp"

namespace quillex::model::views {
namespace {

using store::testing::FixtureBase;
using store::testing::js;
using store::testing::StoreTest;

// The settings a line holds: sorted by one field, one pane of the view.
json::Object settings_of(std::string_view sort, std::string_view view) {
  return *js(R"({"sort":{"fields":[")" + std::string(sort) + R"("]},"panes":[{"view":")" + std::string(view) +
             R"("}]})")
              .as_object();
}

class ViewQueries : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    FixtureBase lines;
    // `L` has a line for the desktop but none for tablet or phone, while `M` has those two and
    // none for the desktop, so between them they reach each step of the fallback.
    lines.line("lists", "L", {{"name", json::Value("List")}, {"display", settings_of("list", "table")}})
        .line("views", "L.desktop", settings_of("desk", "gallery"))
        .line("lists", "M", {{"name", json::Value("Other")}, {"display", settings_of("m-list", "gallery")}})
        .line("views", "M.tablet", settings_of("m-tablet", "table"))
        .line("views", "M.phone", settings_of("m-phone", "gallery"))
        .family("F", "Books", 0, R"({"display":{"sort":{"fields":["family"]}}})")
        // A list line without "display" passes on to the family line of the same id.
        .line("lists", "F", {{"name", json::Value("Same id")}})
        .family("G", "Plain");
    auto written = lines.write(store());
    ASSERT_TRUE(written) << written.error().message;
  }
};

TEST_F(ViewQueries, OwnLineThenDesktopThenDisplay) {
  struct Case {
    std::string_view element;
    Device device;
    std::optional<std::string_view> sort;  // nothing: no settings at all
    std::optional<PaneView> pane;
  };
  // `L` on a phone has no line of its own, takes `L.desktop` with its gallery, and the phone turns
  // that into a grid. `M` on a desktop passes over its tablet and phone lines and takes `m-list`
  // from `display`: those two do not stand in for the desktop.
  const Case cases[] = {
      {"L", Device::Desktop, "desk", PaneView::Gallery},
      {"L", Device::Tablet, "desk", PaneView::Gallery},
      {"L", Device::Phone, "desk", PaneView::Grid},
      {"M", Device::Desktop, "m-list", PaneView::Gallery},
      {"M", Device::Tablet, "m-tablet", PaneView::Table},
      {"M", Device::Phone, "m-phone", PaneView::Grid},
      {"F", Device::Phone, "family"},
      {"G", Device::Tablet, std::nullopt},
      {"nothing", Device::Desktop, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.element) + "." + std::string(c.device.name()));
    auto read = view_settings(store(), c.element, c.device);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(read->has_value(), c.sort.has_value());
    // An element without settings is a successful read that holds nothing, so there is no sort or
    // pane to look at.
    if (!c.sort) continue;
    EXPECT_EQ((*read)->sort, std::vector<std::string>{std::string(*c.sort)});
    ASSERT_EQ((*read)->panes.size(), c.pane ? 1u : 0u);
    if (c.pane) {
      EXPECT_EQ((*read)->panes[0].view, *c.pane);
    }
  }
}

TEST_F(ViewQueries, ViewLineNamesItsElement) {
  ViewSettings settings = ViewSettings::from_value(json::Value(settings_of("s", "gallery")));
  for (auto [element, member] :
       {std::pair{"L", "listId"}, {"F", "listId"}, {"G", "familyId"}, {"nothing", ""}}) {
    auto change = view_line(store(), settings, element, Device::Phone, "2024-06-01T00:00:00.000Z", "ipad");
    ASSERT_TRUE(change);
    const std::string id = std::string(element) + ".phone";
    ASSERT_EQ(change->line_count(), 1u);
    const json::Value* line = change->get("views", id);
    ASSERT_TRUE(line) << id;
    json::Object expected = settings.fields();
    // `F` is the id of both a list and a family, and `listId` is expected: the list comes first.
    // An element that is neither, such as `nothing`, gets a line without a member naming it.
    if (*member) expected.emplace(member, json::Value(element));
    expected.emplace("updatedAt", "2024-06-01T00:00:00.000Z");
    expected.emplace("updatedBy", "ipad");
    EXPECT_EQ(json::canonical(*line), json::canonical(json::Value(std::move(expected)))) << element;
  }

  // Written, it is what the device reads back; the phone's gallery shows as a grid.
  auto change = view_line(store(), settings, "G", Device::Phone, "2024-06-01T00:00:00.000Z", "ipad");
  ASSERT_TRUE(change && store().write(*change, "2024-06-01T00:00:00.000Z", "ipad"));
  auto read = view_settings(store(), "G", Device::Phone);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->sort, std::vector<std::string>{"s"});
  EXPECT_EQ((*read)->panes.at(0).view, PaneView::Grid);
}

TEST_F(ViewQueries, AFailedReadEndsTheFallbacks) {
  ASSERT_TRUE(store().db().run(
      "INSERT INTO line (tbl, id, body, at, by) VALUES ('views', 'L.tablet', '{}', 'a', 'b')"));
  spoil_reads("line", {"tbl", "id", "body", "at", "by"}, "body", "id = 'L.tablet'");
  // Falling back to `L.desktop` here would pass off the desktop's settings as the tablet's and
  // hide the error.
  EXPECT_FALSE(view_settings(store(), "L", Device::Tablet));
  // The phone looks for `L.phone` and then `L.desktop`, so the spoiled tablet row is not in its
  // way.
  EXPECT_TRUE(view_settings(store(), "L", Device::Phone));
}

}  // namespace
}  // namespace quillex::model::views
