/*
 * Checks the edits that place, drop, add, resize, move and remove items on a tab's grid. Tables of
 * small layouts pin exact results, including the items that give way, since an edit may cut a
 * neighbour, push it down or close emptied rows. Two randomized tests cover what tables cannot:
 * one compares drop with a reference version, the other applies mixed edits in sequence and checks
 * after each step that the layout is settled.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "layout_support.hpp"

using namespace layout_testing;

namespace {

using Items = std::vector<Item>;

// A tab of 12 columns: A over columns 0 to 7 of row 0, and B, the item being edited, below it.
CardLayout a_and_b(std::int64_t a_width = 8, std::int64_t b_width = 4) {
  return grid(12, {field("A", 0, 0, a_width, 1), field("B", 0, 1, b_width, 1)});
}

}  // namespace

// In these cases the least width is 1 up to 6 columns and 2 from 7 on. A new item spans the grid
// up to 4 columns and takes half of it, rounded down, beyond that: 7 columns give 3.
TEST(LayoutEdit, TheNarrowestWidthAndTheWidthOfANewItemFollowTheColumns) {
  // Resizing to nothing leaves the narrowest width; a new item on an empty tab takes the new width.
  const struct {
    std::int64_t columns, minimum, fresh;
  } cases[] = {{1, 1, 1}, {3, 1, 3}, {4, 1, 4}, {5, 1, 2}, {6, 1, 3}, {7, 2, 3}, {12, 2, 6}};
  for (const auto& c : cases) {
    CardLayout layout = grid(c.columns, {field("a", 0, 0, 1, 1)});
    layout.resize(0, 0, 0, 1);
    EXPECT_EQ(layout.tabs[0].items[0].w, c.minimum) << c.columns;
    CardLayout empty = grid(c.columns, {});
    // add returns the index of the new item. The assertion stops the test before the next line
    // reads an item that is not there.
    ASSERT_EQ(empty.add(Item::Content::field("n"), 0, 0, 0), 0u);
    EXPECT_EQ(empty.tabs[0].items[0].w, c.fresh) << c.columns;
  }
}

// A cut needs both parts to be at least the least width, 2 on this grid. At column 4, A keeps
// columns 0 to 3 and B gets 4 to 7. At column 1 or 7 one part would be a single column, so A stays
// whole and goes down a row. On A's left edge there is no left part to keep, so it goes down too.
TEST(LayoutEdit, PlacingCutsTheItemUnderTheCellOrPushesItDown) {
  const struct {
    const char* name;
    CardLayout layout;
    // Cells outside the grid are brought inside. Column 40 becomes 10, the last one where the
    // least width fits, and B shrinks from 4 to 2; (-5, -3) becomes (0, 0).
    std::int64_t x, y;
    Items expected;
  } cases[] = {
      {"cut in two", a_and_b(), 4, 0, {field("A", 0, 0, 4, 1), field("B", 4, 0, 4, 1)}},
      {"left part too narrow", a_and_b(), 1, 0, {field("A", 0, 1, 8, 1), field("B", 1, 0, 4, 1)}},
      {"right part too narrow", a_and_b(), 7, 0, {field("A", 0, 1, 8, 1), field("B", 7, 0, 4, 1)}},
      {"on the left edge",
       grid(12, {field("A", 4, 0, 8, 1), field("B", 0, 1, 4, 1)}),
       4,
       0,
       {field("A", 4, 1, 8, 1), field("B", 4, 0, 4, 1)}},
      {"far right", a_and_b(), 40, 0, {field("A", 0, 0, 8, 1), field("B", 10, 0, 2, 1)}},
      {"far left and above", a_and_b(), -5, -3, {field("A", 0, 1, 8, 1), field("B", 0, 0, 4, 1)}},
  };
  for (const auto& c : cases) {
    CardLayout layout = c.layout;
    layout.place(0, 1, c.x, c.y);
    EXPECT_EQ(layout.tabs[0].items, c.expected) << c.name;
  }
}

// The grab offset says which cell of the item is held. Dropping on (2, 5) with grab (1, 2) aims
// the corner at (1, 3), and D's own old cells count as free.
TEST(LayoutEdit, DroppingFillsTheFreeSpaceAroundAFreeCell) {
  // A full-width item over rows 0 to 2 and one on columns 6 to 11 of row 3; D lies below, 4 by 3.
  const Items base{field("A", 0, 0, 12, 3), field("F", 6, 3, 6, 1), field("D", 0, 4, 4, 3)};
  const struct {
    const char* name;
    Items items;
    std::int64_t x, y, grab_x, grab_y;
    Item expected;
  } cases[] = {
      {"rises by the grab offset", base, 2, 5, 1, 2, field("D", 1, 3, 4, 3)},
      {"stopped by a taken row",
       [&] {
         // E takes columns 0 to 5 of row 4, so D cannot rise past row 5. It is appended after D,
         // which leaves D second to last.
         Items items = base;
         items.push_back(field("E", 0, 4, 6, 1));
         return items;
       }(),
       2, 5, 1, 2, field("D", 1, 5, 4, 3)},
      {"a run too narrow is placed",
       {field("A", 0, 0, 5, 1), field("B", 6, 0, 6, 1), field("D", 0, 1, 4, 1)},
       5,
       0,
       0,
       0,
       field("D", 5, 0, 4, 1)},
      {"no taller than the room below",
       {field("A", 0, 0, 12, 1), field("C", 0, 3, 12, 1), field("D", 0, 4, 4, 3)},
       0,
       1,
       0,
       0,
       field("D", 0, 1, 4, 2)},
      {"outside the grid is placed", base, 20, 5, 0, 0, field("D", 10, 4, 2, 3)},
  };
  for (const auto& c : cases) {
    CardLayout layout = grid(12, c.items);
    // D is the last item except where E follows it.
    const std::size_t d = c.items.size() - (c.items.back().content.text == "D" ? 1 : 2);
    layout.drop(0, d, c.x, c.y, c.grab_x, c.grab_y);
    EXPECT_EQ(layout.tabs[0].items[d], c.expected) << c.name << ": " << ::testing::PrintToString(layout);
    EXPECT_TRUE(settled(layout)) << c.name;
  }
  // The run too narrow: D is placed at (5, 0) and B goes down below it.
  CardLayout narrow = grid(12, {field("A", 0, 0, 5, 1), field("B", 6, 0, 6, 1), field("D", 0, 1, 4, 1)});
  narrow.drop(0, 2, 5, 0, 0, 0);
  EXPECT_EQ(narrow.tabs[0].items[1], field("B", 6, 1, 6, 1));
}

// Both versions start from copies of the same settled tab, so a difference can only come from the
// drop itself.
TEST(LayoutEdit, DroppingOnAFreeCellFollowsTheCellByCellRule) {
  std::mt19937 random(99);
  // Cells and grabs run past both ends on purpose, so drops outside the grid and grabs outside the
  // item are compared as well.
  std::uniform_int_distribution<std::int64_t> columns(1, 12), count(1, 8), at(0, 12), size(1, 6),
      cell(-1, 13), grab(-2, 4);
  for (int round = 0; round < 4000; ++round) {
    CardLayout layout{columns(random), {Tab{}}};
    const std::int64_t n = count(random);
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t x = at(random), y = at(random) / 2, w = size(random), h = size(random);
      layout.tabs[0].items.push_back(field("f" + std::to_string(i), x, y, w, h));
    }
    // The random items may overlap or reach past the last column, so the tab is settled before the
    // drop is tried on it.
    layout.settle(0, std::nullopt);
    const std::size_t index = random() % layout.tabs[0].items.size();
    const std::int64_t x = cell(random), y = cell(random), grab_x = grab(random), grab_y = grab(random);
    CardLayout fast = layout;
    fast.drop(0, index, x, y, grab_x, grab_y);
    CardLayout slow = layout;
    reference::drop(slow, 0, index, x, y, grab_x, grab_y);
    ASSERT_EQ(fast, slow) << ::testing::PrintToString(layout) << " drop " << index << " at " << x << "," << y
                          << " grabbed " << grab_x << "," << grab_y;
  }
}

TEST(LayoutEdit, AddingAppendsAnItemDroppedOnTheCell) {
  CardLayout below = grid(12, {field("A", 0, 0, 12, 1)});
  EXPECT_EQ(below.add(Item::Content::field("n"), 0, 9, 1), 1u);
  // On free space the new item keeps its width of 6 and slides left from column 9 to 6 to fit.
  // Dropped onto A below, it instead takes what the cut leaves, columns 9 to 11.
  EXPECT_EQ(below.tabs[0].items, (Items{field("A", 0, 0, 12, 1), field("n", 6, 1, 6, 1)}));

  CardLayout onto = grid(12, {field("A", 0, 0, 12, 1)});
  EXPECT_EQ(onto.add(Item::Content::section("S"), 0, 9, 0), 1u);
  EXPECT_EQ(onto.tabs[0].items, (Items{field("A", 0, 0, 9, 1), section("S", 9, 0, 3, 1)}));

  // A tab that does not exist gives nullopt, and none is created for it.
  EXPECT_EQ(onto.add(Item::Content::field("n"), 1, 0, 0), std::nullopt);
  EXPECT_EQ(onto.tabs.size(), 1u);
}

// resize_from_left takes the column of the new left edge and holds the right edge: with the right
// edge at 8, asking for 7 stops at 6 to keep the least width of 2. An item one column wide at
// column 0 has no room to its left, so it stays at 1. Resizing from the right moves the item only
// when the least width does not fit, as from column 11 to 10. A height of 0 becomes 1.
TEST(LayoutEdit, ResizingKeepsACornerAndTheGrid) {
  const struct {
    const char* name;
    Item item;
    bool from_left;
    std::int64_t to, h;
    Item expected;
  } cases[] = {
      {"wider than the grid", field("a", 4, 0, 4, 1), false, 20, 0, field("a", 4, 0, 8, 1)},
      {"narrower than the least", field("a", 11, 0, 1, 1), false, 1, 2, field("a", 10, 0, 2, 2)},
      {"from the left, inward", field("a", 4, 0, 4, 1), true, 7, 1, field("a", 6, 0, 2, 1)},
      {"from the left, past the edge", field("a", 4, 0, 4, 1), true, -3, 3, field("a", 0, 0, 8, 3)},
      {"from the left, by the edge", field("a", 0, 0, 1, 1), true, 5, 1, field("a", 0, 0, 1, 1)},
  };
  for (const auto& c : cases) {
    CardLayout layout = grid(12, {c.item});
    if (c.from_left) {
      layout.resize_from_left(0, 0, c.to, c.h);
    } else {
      layout.resize(0, 0, c.to, c.h);
    }
    EXPECT_EQ(layout.tabs[0].items[0], c.expected) << c.name;
  }
  // Items that the grown item now covers go down below it.
  CardLayout grown = grid(12, {field("a", 0, 0, 6, 1), field("b", 6, 0, 6, 1)});
  grown.resize(0, 0, 8, 2);
  EXPECT_EQ(grown.tabs[0].items, (Items{field("a", 0, 0, 8, 2), field("b", 6, 2, 6, 1)}));
}

// The item keeps its column and size and lands on the first row below the others: d is 2 tall, so
// b gets row 2. The tab it left closes up, and c rises from row 3 to row 1.
TEST(LayoutEdit, MovingToAnotherTabPutsTheItemAtItsBottom) {
  const CardLayout start{
      12,
      {Tab{"One", {field("a", 0, 0, 12, 1), field("b", 2, 1, 4, 2), field("c", 0, 3, 12, 1)}},
       Tab{"Two", {field("d", 0, 0, 12, 2)}}, Tab{"Three", {}}}};
  CardLayout layout = start;
  layout.move_item(0, 1, 1);
  EXPECT_EQ(layout.tabs[0].items, (Items{field("a", 0, 0, 12, 1), field("c", 0, 1, 12, 1)}));
  EXPECT_EQ(layout.tabs[1].items, (Items{field("d", 0, 0, 12, 2), field("b", 2, 2, 4, 2)}));
  layout.move_item(1, 1, 2);
  EXPECT_EQ(layout.tabs[2].items, (Items{field("b", 2, 0, 4, 2)}));

  // The pairs are the same tab, a tab that does not exist and an item that does not exist; each
  // must leave the layout as it was.
  for (const auto& [item, to] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {0, 3}, {3, 1}}) {
    CardLayout unchanged = start;
    unchanged.move_item(0, item, to);
    EXPECT_EQ(unchanged, start) << item << " to " << to;
  }
}

TEST(LayoutEdit, RemovingTakesEachNamedItemOnceAndClosesTheRows) {
  const CardLayout start = grid(12, {field("a", 0, 0, 12, 1), field("b", 0, 1, 12, 1),
                                     field("c", 0, 2, 12, 1), field("d", 0, 3, 12, 1)});
  CardLayout layout = start;
  // Indices name positions before the removal, in no order, with a repeat and one out of range.
  // Taking them one at a time in ascending order would shift d from 3 to 2 once b is gone.
  const std::vector<std::size_t> indices{3, 1, 9, 3};
  layout.remove_items(0, indices);
  EXPECT_EQ(layout.tabs[0].items, (Items{field("a", 0, 0, 12, 1), field("c", 0, 1, 12, 1)}));
  layout.remove(0, 0);
  EXPECT_EQ(layout.tabs[0].items, Items{field("c", 0, 0, 12, 1)});
  // An item or a tab that does not exist is ignored.
  layout.remove(0, 5);
  layout.remove(4, 0);
  EXPECT_EQ(layout.tabs[0].items, Items{field("c", 0, 0, 12, 1)});
}

TEST(LayoutEdit, EveryEditLeavesASettledTab) {
  std::mt19937 random(3);
  std::uniform_int_distribution<std::int64_t> columns(1, 13), coordinate(-3, 15), operation(0, 7);
  for (int round = 0; round < 300; ++round) {
    CardLayout layout{columns(random), {Tab{}, Tab{}}};
    for (int step = 0; step < 40; ++step) {
      const std::size_t tab = random() % 2;
      const std::size_t count = layout.tabs[tab].items.size();
      const std::size_t item = count ? random() % count : 0;
      const std::int64_t a = coordinate(random), b = coordinate(random);
      // An empty tab has no item to edit, so it gets an add whatever would have been drawn.
      switch (count ? operation(random) : 0) {
        case 0:
          layout.add(Item::Content::field("f" + std::to_string(step)), tab, a, b);
          break;
        case 1:
          layout.place(tab, item, a, b);
          break;
        case 2: {
          const std::int64_t grab_x = coordinate(random) / 3, grab_y = coordinate(random) / 3;
          layout.drop(tab, item, a, b, grab_x, grab_y);
          break;
        }
        case 3:
          // Division by 3 gives heights from -1 to 5, so zero and negative requests are tried too.
          layout.resize(tab, item, a, b / 3);
          break;
        case 4:
          layout.resize_from_left(tab, item, a, b / 3);
          break;
        case 5:
          layout.move_item(tab, item, 1 - tab);
          break;
        case 6:
          layout.remove(tab, item);
          break;
        default:
          layout.add(Item::Content::section("S"), tab, a, b);
          break;
      }
      // Checking after each step, not just at the end of a round, names the edit that broke the
      // layout before later ones can hide it.
      ASSERT_TRUE(settled(layout)) << "round " << round << " step " << step << ": "
                                   << ::testing::PrintToString(layout);
    }
  }
}
