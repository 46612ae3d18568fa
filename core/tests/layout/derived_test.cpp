/*
 * Checks what can be computed from a card layout without editing it: reading order, the set of
 * placed fields, whether it can be drawn, and new layouts that are filtered, completed or stacked.
 * Expected layouts are written out whole, so a change in item order, size or row fails as much as
 * a lost field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout_support.hpp"

using namespace layout_testing;
using quillex::model::schema::Field;

namespace {

std::vector<Field> fields(std::initializer_list<const char*> ids) {
  std::vector<Field> out;
  for (const char* id : ids) out.push_back(Field{.id = id});
  return out;
}

std::vector<std::string> members(const quillex::platform_text::KeyedSet<>& set) { return set.members(); }

}  // namespace

// The result holds indices into the items, not the items. In the first case row 0 has c at column
// 0 and a at column 6, then b follows on row 1, giving 2, 0, 1. Items on the same cell keep their
// stored order.
TEST(LayoutDerived, ReadingOrderIsByRowThenColumnThenPosition) {
  using Order = std::vector<std::size_t>;
  EXPECT_EQ(CardLayout::reading_order(
                std::vector<Item>{field("a", 6, 0, 1, 1), field("b", 0, 1, 1, 1), field("c", 0, 0, 1, 1)}),
            (Order{2, 0, 1}));
  EXPECT_EQ(CardLayout::reading_order(
                std::vector<Item>{field("a", 3, 2, 1, 1), field("b", 3, 2, 1, 1), section("S", 3, 2, 1, 1)}),
            (Order{0, 1, 2}));
  EXPECT_EQ(CardLayout::reading_order(std::vector<Item>{}), Order{});
}

TEST(LayoutDerived, PlainPutsEachFieldOnARowOfItsOwn) {
  EXPECT_EQ(CardLayout::plain(fields({"a", "b", "c"}), 12),
            grid(12, {field("a", 0, 0, 12, 1), field("b", 0, 1, 12, 1), field("c", 0, 2, 12, 1)}));
  EXPECT_EQ(CardLayout::plain({}, 4), grid(4, {}));
}

TEST(LayoutDerived, PlacedHoldsTheFieldsOfEveryTab) {
  CardLayout layout = grid(12, {field("a", 0, 0, 6, 1), section("S", 6, 0, 6, 1)});
  layout.tabs.push_back(Tab{"Two", {field("b", 0, 0, 12, 1), field("a", 0, 1, 12, 1)}});
  // Sections are left out, and a field on both tabs counts once.
  EXPECT_EQ(members(layout.placed()), (std::vector<std::string>{"a", "b"}));
  layout.tabs[1].items.push_back(field("\xC3\xA9", 0, 2, 12, 1));
  // The item was stored with the single code point U+00E9 and is found by "e" plus the combining
  // accent U+0301, so ids match across Unicode compositions.
  EXPECT_TRUE(layout.placed().contains("e\xCC\x81"));
}

TEST(LayoutDerived, KnownDropsTheFieldsThatAreNotListedAndSettles) {
  // Dropping "gone" empties row 1, so S and b rise from row 2 to row 1. The listed ids only
  // filter: "other" is not added, and their order does not matter.
  CardLayout layout = grid(12, {field("a", 0, 0, 12, 1), field("gone", 0, 1, 12, 1), section("S", 0, 2, 6, 1),
                                field("b", 6, 2, 6, 1)});
  layout.tabs.push_back(Tab{"Two", {field("gone", 0, 0, 12, 1)}});
  const CardLayout known = layout.known(fields({"b", "a", "other"}));
  EXPECT_EQ(known.tabs[0].items,
            (std::vector<Item>{field("a", 0, 0, 12, 1), section("S", 0, 1, 6, 1), field("b", 6, 1, 6, 1)}));
  EXPECT_EQ(known.tabs[1], (Tab{"Two", {}}));

  const CardLayout none = layout.known({});
  EXPECT_EQ(none.tabs[0].items, std::vector<Item>{section("S", 0, 0, 6, 1)});
  EXPECT_EQ(none.tabs[1].items, std::vector<Item>{});
  // A layout without tabs comes back with one empty tab.
  EXPECT_EQ((CardLayout{7, {}}).known(fields({"a"})), (CardLayout{7, {Tab{}}}));
  // The layout itself is unchanged.
  EXPECT_EQ(layout.tabs[0].items.size(), 4u);
}

TEST(LayoutDerived, ShownAddsTheUnplacedFieldsBelowTheFirstTab) {
  CardLayout layout = grid(6, {field("a", 0, 0, 3, 2), field("gone", 3, 0, 3, 1)});
  layout.tabs.push_back(Tab{"Two", {field("c", 0, 0, 6, 1)}});
  // a covers rows 0 and 1, so the additions start at row 2, full width and in the order listed. c
  // is already on the second tab, and the repeated d is added once.
  const CardLayout shown = layout.shown(fields({"d", "a", "c", "e", "d"}));
  EXPECT_EQ(shown.tabs[0].items,
            (std::vector<Item>{field("a", 0, 0, 3, 2), field("d", 0, 2, 6, 1), field("e", 0, 3, 6, 1)}));
  EXPECT_EQ(shown.tabs[1].items, std::vector<Item>{field("c", 0, 0, 6, 1)});

  CardLayout empty_first{12, {Tab{}, Tab{"Two", {field("c", 0, 0, 12, 1)}}}};
  EXPECT_EQ(empty_first.shown(fields({"a", "c", "b"})).tabs[0].items,
            (std::vector<Item>{field("a", 0, 0, 12, 1), field("b", 0, 1, 12, 1)}));
  EXPECT_EQ((CardLayout{12, {}}).shown(fields({"a"})), grid(12, {field("a", 0, 0, 12, 1)}));
}

TEST(LayoutDerived, VerticalStacksEachTabInReadingOrder) {
  CardLayout layout =
      grid(12, {field("first", 6, 0, 6, 1), field("second", 0, 0, 6, 3), section("S", 0, 3, 12, 1)});
  layout.tabs.push_back(Tab{"Two", {}});
  CardLayout expected =
      grid(4, {field("second", 0, 0, 4, 1), field("first", 0, 1, 4, 1), section("S", 0, 2, 4, 1)});
  expected.tabs.push_back(Tab{"Two", {}});
  EXPECT_EQ(layout.vertical(4), expected);
  // Unlike known and shown, stacking does not add a tab to a layout that has none.
  EXPECT_EQ((CardLayout{12, {}}).vertical(4), (CardLayout{4, {}}));
}

TEST(LayoutDerived, DrawableUpToAHundredColumnsAndRows) {
  // The limit is on an item's size, not its position: row 5000 is accepted, a height of 101 is
  // not, even on a later tab.
  EXPECT_TRUE(grid(100, {field("a", 0, 5000, 100, 100)}).drawable());
  EXPECT_FALSE(grid(101, {}).drawable());
  CardLayout tall = grid(12, {});
  tall.tabs.push_back(Tab{"", {field("a", 0, 0, 1, 1), field("b", 0, 1, 1, 101)}});
  EXPECT_FALSE(tall.drawable());
}
