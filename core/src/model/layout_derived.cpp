/*
 * Builds fresh layouts and answers questions from an existing one, which stays unchanged. `shown`
 * starts from `known`, which filters each tab by field id and settles it, then adds the fields
 * that `placed` does not report. `vertical` takes its order from `reading_order`, the same order
 * that settling works in.
 */
#include <algorithm>
#include <numeric>

#include "model/layout.hpp"
#include "model/layout_cells.hpp"

namespace quillex::model::layout {

namespace {

platform_text::KeyedSet<> ids_of(std::span<const schema::Field> fields) {
  platform_text::KeyedSet<> ids;
  for (const schema::Field& field : fields) ids.insert(field.id);
  return ids;
}

}  // namespace

// The position as last key makes the order total, so items on the same cell come out the same way
// each time although std::sort is not stable.
std::vector<std::size_t> CardLayout::reading_order(std::span<const Item> items) {
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Item& p = items[a];
    const Item& q = items[b];
    if (p.y != q.y) return p.y < q.y;
    if (p.x != q.x) return p.x < q.x;
    return a < b;
  });
  return order;
}

CardLayout CardLayout::plain(std::span<const schema::Field> fields, std::int64_t columns) {
  Tab tab;
  tab.items.reserve(fields.size());
  std::int64_t row = 0;
  for (const schema::Field& field : fields)
    tab.items.push_back(Item{Item::Content::field(field.id), 0, row++, columns, 1});
  return CardLayout{columns, {std::move(tab)}};
}

platform_text::KeyedSet<> CardLayout::placed() const {
  platform_text::KeyedSet<> ids;
  for (const Tab& tab : tabs) {
    for (const Item& item : tab.items) {
      if (const auto id = item.field()) ids.insert(*id);
    }
  }
  return ids;
}

// Section titles have no field id and so stay. Settling after the filter closes the rows that
// dropped items leave: with one-row items on rows 0, 1 and 2 and the middle one dropped, the last
// rises to row 1.
CardLayout CardLayout::known(std::span<const schema::Field> fields) const {
  const platform_text::KeyedSet<> ids = ids_of(fields);
  CardLayout out{columns, {}};
  out.tabs.reserve(std::max<std::size_t>(tabs.size(), 1));
  for (const Tab& tab : tabs) {
    Tab kept{tab.title, {}};
    for (const Item& item : tab.items) {
      const auto id = item.field();
      if (!id || ids.contains(*id)) kept.items.push_back(item);
    }
    out.tabs.push_back(std::move(kept));
    out.settle(out.tabs.size() - 1, std::nullopt);
  }
  // `shown` takes the front tab without a check and relies on this.
  if (out.tabs.empty()) out.tabs.emplace_back();
  return out;
}

CardLayout CardLayout::shown(std::span<const schema::Field> fields) const {
  CardLayout out = known(fields);
  // A field listed twice is added once: a tab never shows a field twice.
  platform_text::KeyedSet<> present = placed();
  std::vector<Item>& first = out.tabs.front().items;
  // Rows appended below the deepest bottom need no second settling: with rows 0 to 2 covered, the
  // first missing field goes on row 3, the next on row 4.
  std::int64_t row = cells::bottom_of(first);
  for (const schema::Field& field : fields) {
    if (!present.insert(field.id)) continue;
    first.push_back(Item{Item::Content::field(field.id), 0, row, out.columns, 1});
    row = cells::add(row, 1);
  }
  return out;
}

CardLayout CardLayout::vertical(std::int64_t width) const {
  CardLayout out{width, {}};
  out.tabs.reserve(tabs.size());
  for (const Tab& tab : tabs) {
    Tab column{tab.title, {}};
    column.items.reserve(tab.items.size());
    std::int64_t row = 0;
    for (std::size_t i : reading_order(tab.items))
      column.items.push_back(Item{tab.items[i].content, 0, row++, width, 1});
    out.tabs.push_back(std::move(column));
  }
  return out;
}

bool CardLayout::drawable() const {
  if (columns > 100) return false;
  return std::ranges::all_of(tabs, [](const Tab& tab) {
    return std::ranges::all_of(tab.items, [](const Item& item) { return item.h <= 100; });
  });
}

}  // namespace quillex::model::layout
