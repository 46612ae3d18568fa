#include <algorithm>
#include <limits>

#include "model/layout.hpp"
#include "model/layout_cells.hpp"

namespace quillex::model::layout {

namespace {

using cells::bottom;
using cells::right;
using cells::sub;

// Moves each item down to the first row at or below its own where it overlaps none of the items placed
// before it: the kept item first, then the others in reading order.
//
// The placed items that can still block are kept sorted by top; one whose bottom is at or above the
// current item's row can block no later item, since later items start no higher.
void push_down(std::vector<Item>& items, const std::vector<std::size_t>& order,
               std::optional<std::size_t> keeping) {
  std::vector<std::size_t> blocking;
  if (keeping) blocking.push_back(*keeping);
  std::int64_t swept = std::numeric_limits<std::int64_t>::min();
  for (std::size_t i : order) {
    if (i == keeping) continue;
    Item& item = items[i];
    if (item.y > swept) {
      swept = item.y;
      std::erase_if(blocking, [&](std::size_t j) { return bottom(items[j]) <= swept; });
    }
    // First fit: the blocking items by top, each overlapping one sending the item to its bottom.
    for (std::size_t j : blocking) {
      const Item& other = items[j];
      if (other.y >= cells::add(item.y, item.h)) break;
      if (cells::columns_meet(item, other) && item.y < bottom(other)) item.y = bottom(other);
    }
    const auto at = std::upper_bound(blocking.begin(), blocking.end(), item.y,
                                     [&](std::int64_t top, std::size_t j) { return top < items[j].y; });
    blocking.insert(at, i);
  }
}

// Closes every row between row 0 and the bottom that no item covers, lifting the items below it.
void close_empty_rows(std::vector<Item>& items) {
  std::int64_t end = std::numeric_limits<std::int64_t>::min();
  for (const Item& item : items) end = std::max(end, bottom(item));
  if (items.empty() || end <= 0) return;
  std::vector<std::size_t> by_top(items.size());
  for (std::size_t i = 0; i < by_top.size(); ++i) by_top[i] = i;
  std::sort(by_top.begin(), by_top.end(),
            [&](std::size_t a, std::size_t b) { return items[a].y < items[b].y; });

  // `row` runs down the tab; `reach` is the largest bottom of the items that start at or above it, so the
  // row is covered when reach lies past it. Items not yet reached still have to rise by `lift` rows.
  std::int64_t row = 0;
  std::int64_t reach = 0;
  std::int64_t lift = 0;
  std::size_t next = 0;
  while (row < end) {
    for (; next < by_top.size() && sub(items[by_top[next]].y, lift) <= row; ++next) {
      Item& item = items[by_top[next]];
      item.y = sub(item.y, lift);
      reach = std::max(reach, bottom(item));
    }
    if (reach > row) {
      row = reach;
      continue;
    }
    const std::int64_t gap = sub(next < by_top.size() ? sub(items[by_top[next]].y, lift) : end, row);
    lift = cells::add(lift, gap);
    end = sub(end, gap);
  }
  for (; next < by_top.size(); ++next) items[by_top[next]].y = sub(items[by_top[next]].y, lift);
}

}  // namespace

void CardLayout::settle(std::size_t tab, std::optional<std::size_t> keeping) {
  if (tab >= tabs.size()) return;
  std::vector<Item>& items = tabs[tab].items;
  if (keeping && *keeping >= items.size()) keeping.reset();
  for (Item& item : items) {
    item.w = std::min(item.w, columns);
    item.x = std::max<std::int64_t>(0, std::min(item.x, sub(columns, item.w)));
  }
  push_down(items, reading_order(items), keeping);
  close_empty_rows(items);
}

CardLayout CardLayout::spread() const {
  CardLayout out = *this;
  for (Tab& tab : out.tabs) {
    std::vector<Item>& items = tab.items;
    for (std::size_t i : reading_order(items)) {
      Item& item = items[i];
      // The nearest columns taken beside the item on a row it covers.
      std::int64_t left = 0;
      std::int64_t end = columns;
      for (std::size_t j = 0; j < items.size(); ++j) {
        const Item& other = items[j];
        if (j == i || other.w <= 0 || !cells::rows_meet(item, other) || item.h <= 0 || other.h <= 0) continue;
        if (other.x < item.x)
          left = std::max(left, cells::add(std::min(sub(right(other), 1), sub(item.x, 1)), 1));
        if (right(other) > right(item)) end = std::min(end, std::max(other.x, right(item)));
      }
      if (item.x > 0 && left < item.x) {
        item.w = cells::add(item.w, sub(item.x, left));
        item.x = left;
      }
      if (right(item) < end) item.w = sub(end, item.x);
    }
  }
  return out;
}

}  // namespace quillex::model::layout
