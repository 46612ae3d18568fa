/*
 * Changes the items of a tab in place and then settles it, passing the edited item's index so that
 * the others give way to it. `add` appends an item and hands it to `drop`, which fits it into free
 * space or falls back to `place`; `remove` goes through `remove_items`. Settling moves items but
 * never reorders the vector, so an index stays good until an item is removed or moved to another
 * tab.
 */
#include <algorithm>
#include <limits>

#include "model/layout.hpp"
#include "model/layout_cells.hpp"

namespace quillex::model::layout {

namespace {

using cells::bottom;
using cells::right;
using cells::sub;

// The tab is checked first, since its items are read only when it exists.
bool valid(const std::vector<Tab>& tabs, std::size_t tab, std::size_t item) {
  return tab < tabs.size() && item < tabs[tab].items.size();
}

// Whether an item other than `self` covers the cell.
bool taken(const std::vector<Item>& items, std::size_t self, std::int64_t column, std::int64_t row) {
  for (std::size_t j = 0; j < items.size(); ++j) {
    if (j != self && cells::covers(items[j], column, row)) return true;
  }
  return false;
}

}  // namespace

// On 12 columns the span is 2. Placing at x 8 on an item at x 0 with width 12 cuts that one to 8
// and gives the placed item width 4. At x 1 the left part would be 1, so nothing is cut and the
// item keeps its width up to 11.
void CardLayout::place(std::size_t tab, std::size_t index, std::int64_t x, std::int64_t y) {
  if (!valid(tabs, tab, index)) return;
  std::vector<Item>& items = tabs[tab].items;
  const std::int64_t span = cells::minimum_span(columns);
  x = std::max<std::int64_t>(0, std::min(x, sub(columns, 1)));

  // The first item that covers the cell from its left is cut there when both parts keep `span` columns;
  // otherwise nothing is cut, and it will be pushed below.
  bool cut = false;
  for (std::size_t j = 0; j < items.size(); ++j) {
    Item& other = items[j];
    // An item that starts exactly at x has no left part to keep, so it is never cut and gives way
    // in `settle`.
    if (j == index || other.x >= x || !cells::covers(other, x, y)) continue;
    const std::int64_t left_part = sub(x, other.x);
    const std::int64_t right_part = sub(right(other), x);
    if (left_part >= span && right_part >= span) {
      other.w = left_part;
      items[index].w = right_part;
      cut = true;
    }
    break;
  }
  Item& item = items[index];
  if (!cut) item.w = std::max(span, std::min(item.w, sub(columns, x)));
  // The minimum width can reach past the grid: at x 11 of 12 columns an uncut item gets width 2,
  // so its left edge moves back to 10.
  item.x = std::min(x, sub(columns, item.w));
  item.y = std::max<std::int64_t>(y, 0);
  settle(tab, index);
}

void CardLayout::drop(std::size_t tab, std::size_t index, std::int64_t x, std::int64_t y, std::int64_t grab_x,
                      std::int64_t grab_y) {
  if (!valid(tabs, tab, index)) return;
  std::vector<Item>& items = tabs[tab].items;
  // The dragged item itself does not count as taking the cell, so it can be dropped on a cell it
  // covers now.
  const bool free_cell = x >= 0 && x < columns && y >= 0 && !taken(items, index, x, y);
  if (free_cell) {
    // The free run of row y around x, from the items that cover that row.
    std::int64_t first = 0;
    std::int64_t last = sub(columns, 1);
    for (std::size_t j = 0; j < items.size(); ++j) {
      const Item& other = items[j];
      if (j == index || other.w <= 0 || !(other.y <= y && y < bottom(other))) continue;
      if (right(other) <= x) first = std::max(first, right(other));
      if (other.x > x) last = std::min(last, sub(other.x, 1));
    }
    // With others on columns 0 to 3 and 9 to 11 and x at 5, the run is 4 to 8, so an item of width
    // 6 shrinks to 5.
    const std::int64_t width = std::min(cells::add(sub(last, first), 1), items[index].w);
    if (width >= cells::minimum_span(columns)) {
      const std::int64_t new_x = cells::within(sub(x, grab_x), first, cells::add(sub(last, width), 1));
      // Only the columns of the band are compared; its row and height play no part.
      const Item band{{}, new_x, 0, width, 1};
      // The nearest row above y and the nearest row below it that the band's columns meet taken.
      std::int64_t above = -1;
      std::int64_t below = std::numeric_limits<std::int64_t>::max();
      for (std::size_t j = 0; j < items.size(); ++j) {
        const Item& other = items[j];
        if (j == index || other.h <= 0 || other.w <= 0 || !cells::columns_meet(band, other)) continue;
        if (other.y < y) above = std::max(above, std::min(sub(bottom(other), 1), sub(y, 1)));
        if (bottom(other) > cells::add(y, 1)) below = std::min(below, std::max(other.y, cells::add(y, 1)));
      }
      // The top follows the grab but stays below the item above and never goes past y. With y 5,
      // grab_y 2 and `above` 3 the top is row 4; with `below` 7 the height is then at most 3.
      const std::int64_t top = std::min(y, std::max({sub(y, grab_y), std::int64_t{0}, cells::add(above, 1)}));
      Item& item = items[index];
      const std::int64_t height = std::min(std::max<std::int64_t>(item.h, 1), sub(below, top));
      item.x = new_x;
      item.y = top;
      item.w = width;
      item.h = height;
      settle(tab, index);
      return;
    }
  }
  place(tab, index, std::max<std::int64_t>(sub(x, grab_x), 0), std::max<std::int64_t>(sub(y, grab_y), 0));
}

std::optional<std::size_t> CardLayout::add(Item::Content content, std::size_t tab, std::int64_t x,
                                           std::int64_t y) {
  if (tab >= tabs.size()) return std::nullopt;
  std::vector<Item>& items = tabs[tab].items;
  const std::size_t index = items.size();
  items.push_back(Item{std::move(content), x, y, cells::new_span(columns), 1});
  // `drop` works on an item already in the tab, so the new one is appended first and its width and
  // position are corrected there.
  drop(tab, index, x, y, 0, 0);
  return index;
}

void CardLayout::resize(std::size_t tab, std::size_t index, std::int64_t w, std::int64_t h) {
  if (!valid(tabs, tab, index)) return;
  Item& item = tabs[tab].items[index];
  item.w = std::max(cells::minimum_span(columns), std::min(w, sub(columns, item.x)));
  item.h = std::max<std::int64_t>(h, 1);
  settle(tab, index);
}

void CardLayout::resize_from_left(std::size_t tab, std::size_t index, std::int64_t x, std::int64_t h) {
  if (!valid(tabs, tab, index)) return;
  Item& item = tabs[tab].items[index];
  const std::int64_t edge = right(item);
  const std::int64_t span = cells::minimum_span(columns);
  // The left edge stops where the minimum span would be lost. For an item at x 4 with width 4 on
  // 12 columns the right edge is 8: x 7 gives left 6 and width 2, x -3 gives left 0 and width 8.
  const std::int64_t left = edge < span ? 0 : cells::within(x, 0, sub(edge, span));
  item.x = left;
  item.w = sub(edge, left);
  item.h = std::max<std::int64_t>(h, 1);
  settle(tab, index);
}

void CardLayout::move_item(std::size_t tab, std::size_t index, std::size_t to_tab) {
  if (to_tab == tab || to_tab >= tabs.size() || !valid(tabs, tab, index)) return;
  std::vector<Item>& from = tabs[tab].items;
  Item item = std::move(from[index]);
  from.erase(from.begin() + static_cast<std::ptrdiff_t>(index));
  settle(tab, std::nullopt);
  std::vector<Item>& to = tabs[to_tab].items;
  // Starting at the bottom of the target tab, the item meets nothing there; its column and size
  // are kept.
  item.y = cells::bottom_of(to);
  to.push_back(std::move(item));
  settle(to_tab, to.size() - 1);
}

void CardLayout::remove(std::size_t tab, std::size_t index) { remove_items(tab, std::span(&index, 1)); }

void CardLayout::remove_items(std::size_t tab, std::span<const std::size_t> indices) {
  if (tab >= tabs.size()) return;
  std::vector<Item>& items = tabs[tab].items;
  // Flags make the order of the indices and repeats among them harmless. The survivors then close
  // up in their old order: without 1 and 3 of five items, 2 moves to 1 and 4 to 2, so indices held
  // from before no longer fit.
  std::vector<bool> gone(items.size(), false);
  for (std::size_t i : indices) {
    if (i < items.size()) gone[i] = true;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (gone[i]) continue;
    if (kept != i) items[kept] = std::move(items[i]);
    ++kept;
  }
  items.resize(kept);
  settle(tab, std::nullopt);
}

}  // namespace quillex::model::layout
