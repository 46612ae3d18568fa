#pragma once

// Cell arithmetic shared by the layout's reading, editing and settling. Positions and sizes may come from
// any caller, so sums and differences saturate instead of overflowing.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/layout.hpp"

namespace quillex::model::layout::cells {

inline std::int64_t add(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

inline std::int64_t sub(std::int64_t a, std::int64_t b) {
  std::int64_t difference;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The value brought into lo … hi, lo winning when the range is empty.
inline std::int64_t within(std::int64_t value, std::int64_t lo, std::int64_t hi) {
  return std::max(lo, std::min(value, hi));
}

inline std::int64_t right(const Item& item) { return add(item.x, item.w); }
inline std::int64_t bottom(const Item& item) { return add(item.y, item.h); }

inline bool columns_meet(const Item& a, const Item& b) { return a.x < right(b) && b.x < right(a); }
inline bool rows_meet(const Item& a, const Item& b) { return a.y < bottom(b) && b.y < bottom(a); }
inline bool overlap(const Item& a, const Item& b) { return columns_meet(a, b) && rows_meet(a, b); }

inline bool covers(const Item& item, std::int64_t column, std::int64_t row) {
  return item.x <= column && column < right(item) && item.y <= row && row < bottom(item);
}

// The largest y + h of the items; 0 without items.
inline std::int64_t bottom_of(const std::vector<Item>& items) {
  std::int64_t deepest = 0;
  for (const Item& item : items) deepest = std::max(deepest, bottom(item));
  return deepest;
}

// The narrowest width that placing, dropping and resizing leave an item: 1 up to 6 columns, 2 up to 12.
inline std::int64_t minimum_span(std::int64_t columns) { return (columns + 5) / 6; }
// The width of a new item: half the columns, or all of them up to 4.
inline std::int64_t new_span(std::int64_t columns) { return columns > 4 ? columns / 2 : columns; }

}  // namespace quillex::model::layout::cells
