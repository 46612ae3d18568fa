// The builder's arrow keys among a tab's items, and the items' names.
#include "Quillex5/model/builder/build_keys.hpp"

#include <algorithm>
#include <tuple>

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

namespace {

// Columns between two items, 0 when they share one.
std::int64_t column_gap(const LayoutItem& a, const LayoutItem& b) {
  // An item takes up columns x to x + w - 1, so with a at x 0, w 2 and b at x 5 the first
  // difference is 5 - 2 = 3. For items that overlap in columns both differences are negative and
  // the 0 wins; items side by side give 0 too.
  return std::max<std::int64_t>({0, b.x - (a.x + a.w), a.x - (b.x + b.w)});
}

}  // namespace

std::optional<std::size_t> item_toward(std::span<const LayoutItem> items, std::size_t from,
                                       BuildHeading heading) {
  // Also covers an empty tab, and makes the indexing by `from` below valid.
  if (from >= items.size()) return std::nullopt;
  const std::vector<std::size_t> order = CardLayout::reading_order(items);
  const auto at = std::ranges::find(order, from);
  if (heading == BuildHeading::Left) return at == order.begin() ? std::nullopt : std::optional(*(at - 1));
  if (heading == BuildHeading::Right) return at + 1 == order.end() ? std::nullopt : std::optional(*(at + 1));
  // Up, the rows ending nearest above; down, the rows starting nearest below. Then the nearest columns, then
  // the reading order.
  const LayoutItem& here = items[from];
  const bool up = heading == BuildHeading::Up;
  std::optional<std::size_t> best;
  std::tuple<std::int64_t, std::int64_t, std::int64_t> best_key;
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    const LayoutItem& other = items[order[rank]];
    // Only items wholly past the edge count: from an item at y 2, h 2, up takes those ending at
    // row 2 or before, down those starting at row 4 or after.
    const bool beyond = up ? other.y + other.h <= here.y : other.y >= here.y + here.h;
    if (!beyond) continue;
    // Tuples compare from left to right, so a smaller row gap beats any column gap: (0, 3, rank)
    // wins over (1, 0, rank). The rank differs for each item, so no two keys are equal.
    const auto key = std::tuple(up ? here.y - (other.y + other.h) : other.y - (here.y + here.h),
                                column_gap(here, other), static_cast<std::int64_t>(rank));
    if (!best || key < best_key) {
      best = order[rank];
      best_key = key;
    }
  }
  return best;
}

std::string build_field_name(const Field& field) {
  return phrases::filled("build.itemName", {{"name", field.label}, {"type", type_label(field.type_name)}});
}

std::string build_item_name(const LayoutItem& item, std::span<const Field> fields) {
  if (item.content.kind == LayoutItem::Content::Case::Section)
    return phrases::filled("build.itemName",
                           {{"name", item.content.text}, {"type", phrases::text("build.sectionHeading")}});
  // For an item that is no section the text holds a field id; when no given field has it, the id
  // itself is the name.
  const auto field = std::ranges::find(fields, item.content.text, &Field::id);
  return field == fields.end() ? item.content.text : build_field_name(*field);
}

std::string build_item_place(const LayoutItem& item) {
  return phrases::filled("build.itemPlace", {{"column", phrases::number(item.x + 1)},
                                             {"row", phrases::number(item.y + 1)},
                                             {"width", phrases::number(item.w)},
                                             {"height", phrases::number(item.h)}});
}

}  // namespace quillex::app
