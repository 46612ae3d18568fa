/*
 * Builds items and grids for the layout tests, prints them, and holds a second, slow
 * implementation of the layout rules to compare the model with. A test hands the same CardLayout
 * to the model and to a function in reference, then compares the two results; settled judges one
 * layout by itself. reference::settle and reference::drop change the layout they are given, while
 * reference::spread returns a changed copy. reference::drop works out the free rectangle itself
 * but ends in the model's own settle or place, so those steps are not checked by it.
 */
#pragma once

// Helpers of the layout tests: short item builders, printing, the settled-tab check, and the settling,
// spreading and dropping rules written out cell by cell and row by row, as slow references.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "model/layout.hpp"
#include "support/json_text.hpp"

namespace quillex::model::layout {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// Item; elsewhere a failed comparison would not use it.
inline void PrintTo(const Item& item, std::ostream* out) {
  *out << (item.content.kind == Item::Content::Case::Field ? "field " : "section ") << item.content.text
       << " x" << item.x << " y" << item.y << " w" << item.w << " h" << item.h;
}

inline void PrintTo(const CardLayout& layout, std::ostream* out) {
  *out << "columns " << layout.columns;
  for (const Tab& tab : layout.tabs) {
    *out << " | tab \"" << tab.title << "\":";
    for (const Item& item : tab.items) {
      *out << " [";
      PrintTo(item, out);
      *out << "]";
    }
  }
}

}  // namespace quillex::model::layout

namespace layout_testing {

using quillex::model::layout::CardLayout;
using quillex::model::layout::Item;
using quillex::model::layout::Tab;

inline Item field(std::string id, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  return Item{Item::Content::field(std::move(id)), x, y, w, h};
}

inline Item section(std::string title, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  return Item{Item::Content::section(std::move(title)), x, y, w, h};
}

// One untitled tab of these items.
inline CardLayout grid(std::int64_t columns, std::vector<Item> items) {
  return CardLayout{columns, {Tab{"", std::move(items)}}};
}

using quillex::testing::parsed;

inline std::optional<CardLayout> read(std::string_view text) { return CardLayout::from_line(parsed(text)); }

inline bool overlap(const Item& a, const Item& b) {
  // Edges are half-open, so items that merely touch do not overlap: x 0 w 6 and x 6 w 6 fail on 6
  // < 6. An item of width 0 lying strictly inside another still overlaps it.
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Every item inside the grid, no two overlapping, every row from 0 to the bottom covered.
inline ::testing::AssertionResult settled(const CardLayout& layout) {
  for (std::size_t t = 0; t < layout.tabs.size(); ++t) {
    const auto& items = layout.tabs[t].items;
    std::int64_t bottom = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Item& a = items[i];
      if (a.x < 0 || a.x + a.w > layout.columns || a.w < 1 || a.h < 1)
        return ::testing::AssertionFailure() << "tab " << t << " item " << i << " outside the grid";
      for (std::size_t j = i + 1; j < items.size(); ++j) {
        if (overlap(a, items[j]))
          return ::testing::AssertionFailure() << "tab " << t << " items " << i << " and " << j << " overlap";
      }
      bottom = std::max(bottom, a.y + a.h);
    }
    // A row counts as covered as soon as one item crosses it; free cells beside that item are
    // allowed. An empty tab has bottom 0 and passes.
    for (std::int64_t row = 0; row < bottom; ++row) {
      const bool covered = std::any_of(items.begin(), items.end(),
                                       [&](const Item& a) { return a.y <= row && row < a.y + a.h; });
      if (!covered) return ::testing::AssertionFailure() << "tab " << t << " row " << row << " is empty";
    }
  }
  return ::testing::AssertionSuccess();
}

namespace reference {

inline bool covers(const Item& item, std::int64_t column, std::int64_t row) {
  return item.x <= column && column < item.x + item.w && item.y <= row && row < item.y + item.h;
}

// Puts the kept item down first, so the others make way for it. The index in keeping is used
// unchecked and must belong to an item of the tab.
inline void settle(CardLayout& layout, std::size_t t, std::optional<std::size_t> keeping) {
  auto& items = layout.tabs[t].items;
  for (Item& item : items) {
    // The width is cut first because the limit for x depends on it: on 12 columns, x 5 w 50
    // becomes w 12 and then x 0.
    item.w = std::min(item.w, layout.columns);
    item.x = std::max<std::int64_t>(0, std::min(item.x, layout.columns - item.w));
  }
  // The order is fixed here, after the clamping and before anything moves down, so pushing an item
  // does not change its turn.
  const auto order = CardLayout::reading_order(items);
  std::vector<std::size_t> placed;
  if (keeping) placed.push_back(*keeping);
  for (std::size_t i : order) {
    if (keeping && i == *keeping) continue;
    // Moves the item to the nearest bottom among those it overlaps, then tests again, since it may
    // now hit another. An overlapped bottom lies below the item's top, so y grows on each pass and
    // the loop ends.
    for (;;) {
      std::optional<std::int64_t> lowest;
      for (std::size_t j : placed) {
        if (overlap(items[i], items[j]))
          lowest = std::min(lowest.value_or(items[j].y + items[j].h), items[j].y + items[j].h);
      }
      if (!lowest) break;
      items[i].y = *lowest;
    }
    placed.push_back(i);
  }
  std::int64_t bottom = 0;
  for (const Item& item : items) bottom = std::max(bottom, item.y + item.h);
  if (items.empty() || bottom <= 0) return;
  std::int64_t row = 0;
  while (row < bottom) {
    std::optional<std::int64_t> jump;
    for (const Item& item : items) {
      if (item.y <= row && row < item.y + item.h)
        jump = std::max(jump.value_or(item.y + item.h), item.y + item.h);
    }
    if (jump) {
      row = *jump;
      continue;
    }
    // Nothing crosses this row, so all that lies below rises by the distance to the next top. With
    // row 1 empty and the next item at 5, the gap is 4 and that item lands on 1; row stays put and
    // is looked at again.
    std::optional<std::int64_t> next;
    for (const Item& item : items) {
      if (item.y > row) next = std::min(next.value_or(item.y), item.y);
    }
    const std::int64_t gap = next.value_or(bottom) - row;
    for (Item& item : items) {
      if (item.y > row) item.y -= gap;
    }
    bottom -= gap;
  }
}

inline CardLayout spread(const CardLayout& layout) {
  CardLayout out = layout;
  for (Tab& tab : out.tabs) {
    auto& items = tab.items;
    // Reads the items as widened so far, so what an earlier item has taken is no longer free for a
    // later one.
    const auto taken = [&](std::size_t self, std::int64_t column) {
      const Item& item = items[self];
      for (std::size_t j = 0; j < items.size(); ++j) {
        if (j == self) continue;
        for (std::int64_t row = item.y; row < item.y + item.h; ++row) {
          if (covers(items[j], column, row)) return true;
        }
      }
      return false;
    };
    for (std::size_t i : CardLayout::reading_order(items)) {
      // Lowering x and raising w together keeps the right edge where it was.
      while (items[i].x - 1 >= 0 && !taken(i, items[i].x - 1)) {
        --items[i].x;
        ++items[i].w;
      }
      while (items[i].x + items[i].w < out.columns && !taken(i, items[i].x + items[i].w)) ++items[i].w;
    }
  }
  return out;
}

// Dropping, its free path one column and one row at a time; the other cases placed.
inline void drop(CardLayout& layout, std::size_t t, std::size_t index, std::int64_t x, std::int64_t y,
                 std::int64_t grab_x, std::int64_t grab_y) {
  auto& items = layout.tabs[t].items;
  // The dropped item is left out, so it may land on cells it occupied itself.
  const auto free = [&](std::int64_t column, std::int64_t row) {
    for (std::size_t j = 0; j < items.size(); ++j) {
      if (j != index && covers(items[j], column, row)) return false;
    }
    return true;
  };
  const auto row_free = [&](std::int64_t row, std::int64_t from, std::int64_t width) {
    for (std::int64_t c = from; c < from + width; ++c) {
      if (!free(c, row)) return false;
    }
    return true;
  };
  // A sixth of the columns, rounded up: 2 for 12 or 7 columns, 1 for 6. A free run narrower than
  // this is not used.
  const std::int64_t span = (layout.columns + 5) / 6;
  if (x >= 0 && x < layout.columns && y >= 0 && free(x, y)) {
    std::int64_t left = x;
    std::int64_t right = x;
    while (left - 1 >= 0 && free(left - 1, y)) --left;
    while (right + 1 < layout.columns && free(right + 1, y)) ++right;
    const std::int64_t width = std::min(right - left + 1, items[index].w);
    if (width >= span) {
      // Keeps the grabbed column under the pointer as far as the run allows. With a free run 3 to
      // 8, width 4, x 8 and grab_x 1, the wish is 7 but the limit 8 - 4 + 1 gives 5.
      const std::int64_t new_x = std::max(left, std::min(x - grab_x, right - width + 1));
      // The top climbs at most grab_y rows above the pointer and stops at a blocked row; the
      // height then grows downward, so the item can end up shorter than it was.
      std::int64_t top = y;
      while (top > y - grab_y && top > 0 && row_free(top - 1, new_x, width)) --top;
      std::int64_t height = 1;
      while (height < items[index].h && row_free(top + height, new_x, width)) ++height;
      items[index].x = new_x;
      items[index].y = top;
      items[index].w = width;
      items[index].h = height;
      layout.settle(t, index);
      return;
    }
  }
  // Reached when the pointer is outside the grid or on another item, or when the run is too
  // narrow.
  layout.place(t, index, std::max<std::int64_t>(x - grab_x, 0), std::max<std::int64_t>(y - grab_y, 0));
}

}  // namespace reference

}  // namespace layout_testing
