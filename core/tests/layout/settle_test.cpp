/*
 * Checks settling and spreading twice over: on small tabs with their outcome written out, and on
 * thousands of random tabs where the model has to agree with the slow functions in reference. The
 * items go straight into a CardLayout without passing through the reader, so sizes and positions
 * can be out of range when settle or spread gets them. The random generators have fixed seeds, so
 * with the same standard library a failing round comes back on the next run.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "layout_support.hpp"

using namespace layout_testing;

namespace {

using Items = std::vector<Item>;

Items settled_items(Items items, std::optional<std::size_t> keeping = std::nullopt) {
  CardLayout layout = grid(12, std::move(items));
  layout.settle(0, keeping);
  return layout.tabs[0].items;
}

// Tabs of up to 9 items anywhere near a grid of 1 to 12 columns, sizes from -1 to 5: sound and unsound.
CardLayout random_layout(std::mt19937& random, bool sound) {
  std::uniform_int_distribution<std::int64_t> columns(1, 12), count(0, 9), x(-3, 14), y(-2, 8), size(-1, 5);
  CardLayout layout{columns(random), {Tab{}}};
  const std::int64_t n = count(random);
  for (std::int64_t i = 0; i < n; ++i) {
    // Each number is drawn in its own declarator, which fixes the order of the draws. Drawn inside
    // the call to field, they would come in an order the language leaves open, and the same seed
    // could give other tabs.
    const std::int64_t at_x = x(random), at_y = y(random), w = size(random), h = size(random);
    Item item = field("f" + std::to_string(i), at_x, at_y, w, h);
    // A sound tab has sizes of at least 1 and no negative y, which settling relies on to end with
    // a settled tab. x is left as drawn, since settling clamps it.
    if (sound) {
      item.w = std::max<std::int64_t>(item.w, 1);
      item.h = std::max<std::int64_t>(item.h, 1);
      item.y = std::max<std::int64_t>(item.y, 0);
    }
    layout.tabs[0].items.push_back(item);
  }
  return layout;
}

}  // namespace

// Settling closes whole empty rows, not free cells. In the case of free cells, rows 3 and 4 are
// empty and "c" rises from 5 to 3, while "b" stays on row 2 because "a" covers the rows above it.
// A kept index without an item, such as 7 for two items, acts as if none were given.
TEST(LayoutSettle, TheRulesExamples) {
  const struct {
    const char* name;
    Items items;
    std::optional<std::size_t> keeping;
    Items expected;
  } cases[] = {
      {"empty tab", {}, std::nullopt, {}},
      {"too wide", {field("a", -3, 0, 20, 1)}, std::nullopt, {field("a", 0, 0, 12, 1)}},
      {"past the right edge", {field("a", 10, 0, 4, 1)}, std::nullopt, {field("a", 8, 0, 4, 1)}},
      {"later in the list goes down",
       {field("a", 0, 0, 6, 1), field("b", 0, 0, 6, 1)},
       std::nullopt,
       {field("a", 0, 0, 6, 1), field("b", 0, 1, 6, 1)}},
      {"the kept one stays",
       {field("a", 0, 0, 6, 1), field("b", 0, 0, 6, 1)},
       1,
       {field("a", 0, 1, 6, 1), field("b", 0, 0, 6, 1)}},
      {"a lone item rises", {field("a", 0, 3, 12, 1)}, std::nullopt, {field("a", 0, 0, 12, 1)}},
      {"a kept item rises through empty rows only",
       {field("a", 0, 0, 12, 1), field("k", 0, 5, 12, 2)},
       1,
       {field("a", 0, 0, 12, 1), field("k", 0, 1, 12, 2)}},
      {"free cells above an item stay",
       {field("a", 0, 0, 6, 3), field("b", 6, 2, 6, 1), field("c", 0, 5, 12, 1)},
       std::nullopt,
       {field("a", 0, 0, 6, 3), field("b", 6, 2, 6, 1), field("c", 0, 3, 12, 1)}},
      {"pushed below the first item it overlaps in reading order",
       {field("a", 0, 0, 6, 2), field("b", 3, 1, 6, 2), field("c", 8, 0, 4, 1)},
       std::nullopt,
       {field("a", 0, 0, 6, 2), field("b", 3, 2, 6, 2), field("c", 8, 0, 4, 1)}},
      {"a kept index out of range keeps nothing",
       {field("a", 0, 0, 6, 1), field("b", 0, 0, 6, 1)},
       7,
       {field("a", 0, 0, 6, 1), field("b", 0, 1, 6, 1)}},
  };
  for (const auto& c : cases) EXPECT_EQ(settled_items(c.items, c.keeping), c.expected) << c.name;
}

TEST(LayoutSettle, AnyTabEndsSettledAsTheRowByRowRuleSettlesIt) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 4000; ++round) {
    const bool sound = round % 2 == 0;
    const CardLayout layout = random_layout(random, sound);
    const std::size_t n = layout.tabs[0].items.size();
    std::optional<std::size_t> keeping;
    // Two rounds in three keep an item, chosen within the tab because the reference does not check
    // the index.
    if (n > 0 && round % 3 != 0) keeping = random() % n;
    CardLayout fast = layout;
    fast.settle(0, keeping);
    CardLayout slow = layout;
    reference::settle(slow, 0, keeping);
    // 99 in the message means that nothing was kept; with at most 9 items it cannot be an index.
    ASSERT_EQ(fast, slow) << ::testing::PrintToString(layout) << " keeping " << keeping.value_or(99);
    if (sound) {
      ASSERT_TRUE(settled(fast)) << ::testing::PrintToString(layout);
      CardLayout again = fast;
      // The second pass keeps nothing, even if the first did: a settled tab must stay as it is
      // without that help.
      again.settle(0, std::nullopt);
      ASSERT_EQ(again, fast) << "settling a settled tab changes it: " << ::testing::PrintToString(layout);
    }
  }
}

// Sums such as x + w or y + h on these values leave the range of 64 bits, which is undefined for
// signed numbers. After settling, spreading and tidying, every item must still lie within the
// columns and have a size of at least 1.
TEST(LayoutSettle, HugePositionsAndSizesDoNotOverflow) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  CardLayout layout = grid(12, {field("a", kMin, kMax, kMax, kMax), field("b", kMax, kMax - 1, kMin, 5),
                                field("c", 0, kMin, 3, kMax), field("d", 4, 0, 2, kMax)});
  layout.settle(0, 3);
  layout = layout.spread();
  layout.tidy();
  for (const Item& item : layout.tabs[0].items) {
    EXPECT_TRUE(item.x >= 0 && item.w >= 1 && item.x + item.w <= 12 && item.h >= 1 && item.y >= 0)
        << ::testing::PrintToString(item);
  }
}

TEST(LayoutSpread, ItemsWidenIntoTheFreeColumnsBesideThem) {
  const struct {
    const char* name;
    Items items;
    Items expected;
  } cases[] = {
      {"empty tab", {}, {}},
      {"a lone item", {field("a", 4, 0, 4, 1)}, {field("a", 0, 0, 12, 1)}},
      {"the earlier takes the gap",
       {field("a", 0, 0, 4, 1), field("b", 8, 0, 4, 1)},
       {field("a", 0, 0, 8, 1), field("b", 8, 0, 4, 1)}},
      {"blocked on its second row",
       {field("a", 4, 0, 4, 2), field("b", 0, 1, 2, 1)},
       {field("a", 2, 0, 10, 2), field("b", 0, 1, 2, 1)}},
  };
  // In the last case "b" covers columns 0 and 1 on the second row, so "a" moves left only to 2 and
  // then takes everything up to 12, a width of 10. Nothing is left for "b".
  for (const auto& c : cases) {
    const CardLayout layout = grid(12, c.items);
    EXPECT_EQ(layout.spread(), grid(12, c.expected)) << c.name;
    EXPECT_EQ(layout, grid(12, c.items)) << "the layout itself changed: " << c.name;
  }
}

TEST(LayoutSpread, AnyTabSpreadsAsTheColumnByColumnRuleSpreadsIt) {
  std::mt19937 random(7);
  for (int round = 0; round < 4000; ++round) {
    CardLayout layout = random_layout(random, round % 2 == 0);
    // Together with the parity of the round this gives all four mixes: sound or unsound, settled
    // first or left with its overlaps.
    if (round % 4 < 2) layout.settle(0, std::nullopt);
    ASSERT_EQ(layout.spread(), reference::spread(layout)) << ::testing::PrintToString(layout);
  }
}
