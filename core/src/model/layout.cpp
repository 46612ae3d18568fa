/*
 * Turns a JSON line into tabs of items placed on a column grid, and writes such a layout back as
 * JSON. Input comes either as grid tabs whose items carry their own positions, or as a nested tree
 * of rows and columns that is first flattened to grid positions. Both paths, like a conversion
 * from nested tabs in memory, end in tidy(), which brings sizes and positions into range, drops
 * repeated fields within a tab and then calls settle. Entries that do not read are skipped one by
 * one, while a line with no usable tabs or too many items gives nothing at all. Output uses the
 * grid form only.
 */
#include "model/layout.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "json/reader.hpp"
#include "model/layout_cells.hpp"
#include "platform_text/characters.hpp"

namespace quillex::model::layout {

namespace {

// The 32-bit bounds are held in 64 bits, so adding a clamped position and a clamped size cannot
// overflow.
constexpr std::int64_t kLowest = -2147483648LL;
constexpr std::int64_t kHighest = 2147483647LL;
constexpr std::int64_t kNestedColumns = 12;

// A position or size of an item: a number clamped to 32 bits and truncated toward zero, else the fallback.
std::int64_t whole(const json::Value* value, std::int64_t fallback) {
  const json::Number* number = value ? value->as_number() : nullptr;
  if (number == nullptr) return fallback;
  if (const auto* u = number->as_unsigned()) {
    return *u > static_cast<std::uint64_t>(kHighest) ? kHighest : static_cast<std::int64_t>(*u);
  }
  if (const auto* s = number->as_signed()) return std::clamp(*s, kLowest, kHighest);
  // Reached only when the number is neither unsigned nor signed. NaN and infinities take the
  // fallback, and the clamp has to come before the cast, because converting a double outside the
  // target range is undefined. For example, -2.7 becomes -2 and 1e300 becomes 2147483647.
  const double d = *number->as_double_kind();
  if (!std::isfinite(d)) return fallback;
  return static_cast<std::int64_t>(std::clamp(d, double(kLowest), double(kHighest)));
}

// A number of columns: at least 1, at most 32 bits, truncated toward zero; else 12.
std::int64_t columns_of(const json::Value* value) {
  constexpr std::int64_t fallback = 12;
  const json::Number* number = value ? value->as_number() : nullptr;
  if (number == nullptr) return fallback;
  if (const auto* u = number->as_unsigned()) {
    if (*u < 1) return fallback;
    return *u > static_cast<std::uint64_t>(kHighest) ? kHighest : static_cast<std::int64_t>(*u);
  }
  if (const auto* s = number->as_signed()) return *s < 1 ? fallback : std::min(*s, kHighest);
  const double d = *number->as_double_kind();
  // Written as a negation so that NaN, for which every comparison is false, also takes the
  // fallback. 0.5 gives 12 rather than 0, while positive infinity passes here and is capped on the
  // next line.
  if (!(d >= 1)) return fallback;
  return d > double(kHighest) ? kHighest : static_cast<std::int64_t>(d);
}

// Null both for a missing key and for a value of another type, so callers treat the two alike. The
// pointer borrows from `object`.
const std::string* text_field(const json::Value& object, std::string_view key) {
  const json::Value* value = json::field(object, key);
  return value ? value->as_string() : nullptr;
}

const json::Array* array_field(const json::Value& object, std::string_view key) {
  const json::Value* value = json::field(object, key);
  return value ? value->as_array() : nullptr;
}

std::string title_of(const json::Value& tab) {
  const std::string* title = text_field(tab, "title");
  return title ? *title : std::string();
}

// The grid form's tabs; nothing once more than `max_items` items are read.
std::optional<std::vector<Tab>> grid_tabs(const json::Array& elements) {
  std::vector<Tab> tabs;
  std::size_t count = 0;
  for (const json::Value& element : elements) {
    const json::Array* items = element.is_object() ? array_field(element, "items") : nullptr;
    // An element without an "items" array gives no tab, but an empty array still gives an empty
    // one.
    if (items == nullptr) continue;
    Tab tab{title_of(element), {}};
    for (const json::Value& entry : *items) {
      if (!entry.is_object()) continue;
      std::optional<Item::Content> content;
      // "field" wins over "section" when both are strings; a "field" that is not a string counts
      // as absent.
      if (const std::string* id = text_field(entry, "field")) {
        content = Item::Content::field(*id);
      } else if (const std::string* title = text_field(entry, "section")) {
        content = Item::Content::section(*title);
      } else {
        continue;
      }
      // The count runs across all tabs and covers only entries that were accepted, repeated fields
      // included, since those are dropped later in tidy().
      if (++count > CardLayout::max_items) return std::nullopt;
      tab.items.push_back(Item{std::move(*content), whole(json::field(entry, "x"), 0),
                               whole(json::field(entry, "y"), 0), whole(json::field(entry, "w"), 1),
                               whole(json::field(entry, "h"), 1)});
    }
    tabs.push_back(std::move(tab));
  }
  return tabs;
}

std::vector<NestedTab> nested_tabs(const json::Array& elements) {
  std::vector<NestedTab> tabs;
  for (const json::Value& element : elements) {
    const json::Array* children = element.is_object() ? array_field(element, "children") : nullptr;
    if (children == nullptr) continue;
    NestedTab tab{title_of(element), {}};
    for (const json::Value& child : *children) {
      if (auto node = Nested::from_value(child)) tab.children.push_back(std::move(*node));
    }
    tabs.push_back(std::move(tab));
  }
  return tabs;
}

// k · columns / parts rounded half up, exact for any number of columns.
std::int64_t share(std::size_t k, std::int64_t columns, std::size_t parts) {
  // Adding `parts` to the doubled product is what rounds halves up. With 12 columns and 5 parts, k
  // = 0 to 5 gives 0, 2, 5, 7, 10, 12, so the widths are 2, 3, 2, 3, 2 and always sum to the full
  // width.
  const __int128 numerator = 2 * static_cast<__int128>(k) * columns + static_cast<__int128>(parts);
  const __int128 denominator = 2 * static_cast<__int128>(parts);
  __int128 quotient = numerator / denominator;
  // Division truncates toward zero; this turns it into a floor when `columns` is negative.
  if (numerator % denominator < 0) --quotient;
  return static_cast<std::int64_t>(quotient);
}

// The conversion proper, without tidying.
CardLayout converted(const std::vector<NestedTab>& nested, std::int64_t columns) {
  CardLayout layout{columns, {}};
  for (const NestedTab& source : nested) {
    Tab tab{source.title, {}};
    std::int64_t row = 0;
    for (const Nested& child : source.children) {
      // Anything but a row is stacked at full width, one grid row per leaf, whatever groups lie
      // inside it.
      if (child.kind != Nested::Case::Row) {
        for (Item::Content& leaf : child.leaves())
          tab.items.push_back(Item{std::move(leaf), 0, row++, columns, 1});
        continue;
      }
      // Child k spans k·N/n to (k+1)·N/n; every child reaches the bottom of the row through its last leaf.
      const std::size_t parts = child.children.size();
      // Starts at 1, so a row without any leaves still takes up one grid row.
      std::int64_t height = 1;
      // Indices rather than pointers, because later push_backs may reallocate `tab.items`.
      std::vector<std::pair<std::size_t, std::int64_t>> last_leaves;
      for (std::size_t k = 0; k < parts; ++k) {
        const std::int64_t start = share(k, columns, parts);
        // With more children than columns a share can be empty: child 23 of 24 on 12 columns spans
        // 12 to 12. Its width is raised to 1 and its x pulled back to 11, inside the grid, where
        // it may share cells with a neighbour.
        const std::int64_t width = std::max<std::int64_t>(cells::sub(share(k + 1, columns, parts), start), 1);
        const std::int64_t x = std::min(start, cells::sub(columns, width));
        std::int64_t count = 0;
        for (Item::Content& leaf : child.children[k].leaves()) {
          tab.items.push_back(Item{std::move(leaf), x, row + count++, width, 1});
        }
        if (count > 0) last_leaves.emplace_back(tab.items.size() - 1, count);
        height = std::max(height, count);
      }
      // Must wait until every child has been counted, as the height is the largest count. Beside a
      // child of three leaves, a single leaf gets h = 3 - 1 + 1 = 3, and the last of the three
      // keeps 1.
      for (const auto& [index, count] : last_leaves) tab.items[index].h = height - count + 1;
      row += height;
    }
    layout.tabs.push_back(std::move(tab));
  }
  return layout;
}

std::size_t item_count(const CardLayout& layout) {
  std::size_t count = 0;
  for (const Tab& tab : layout.tabs) count += tab.items.size();
  return count;
}

}  // namespace

std::optional<Kind> Kind::from_raw(std::string_view name) {
  if (name == "wide") return Kind::Wide;
  if (name == "compact") return Kind::Compact;
  return std::nullopt;
}

std::string_view Kind::name() const { return value_ == Wide ? "wide" : "compact"; }

std::string Kind::id(std::string_view family_id) const {
  std::string id(family_id);
  if (value_ == Compact) id += ".compact";
  return id;
}

bool operator==(const Item::Content& a, const Item::Content& b) {
  return a.kind == b.kind && platform_text::equal(a.text, b.text);
}

// The view borrows from the item's text, so it must not outlive the item or a change to it.
std::optional<std::string_view> Item::field() const {
  if (content.kind != Content::Case::Field) return std::nullopt;
  return content.text;
}

bool operator==(const Item& a, const Item& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.content == b.content;
}

bool operator==(const Tab& a, const Tab& b) {
  return a.items == b.items && platform_text::equal(a.title, b.title);
}

bool operator==(const CardLayout& a, const CardLayout& b) {
  return a.columns == b.columns && a.tabs == b.tabs;
}

bool operator==(const Nested& a, const Nested& b) {
  return a.kind == b.kind && a.children == b.children && platform_text::equal(a.text, b.text);
}

// Tries "field", then "section", then "group" with "children". Children that do not read are left
// out without failing the group, which may end up empty, and any group name other than "row" makes
// a column.
std::optional<Nested> Nested::from_value(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  if (const std::string* id = text_field(value, "field")) return field(*id);
  if (const std::string* title = text_field(value, "section")) return section(*title);
  const std::string* group = text_field(value, "group");
  const json::Array* elements = array_field(value, "children");
  if (group == nullptr || elements == nullptr) return std::nullopt;
  std::vector<Nested> children;
  for (const json::Value& element : *elements) {
    if (auto child = from_value(element)) children.push_back(std::move(*child));
  }
  return platform_text::equal(*group, "row") ? row(std::move(children)) : column(std::move(children));
}

// Collects the fields and sections depth first in document order, using an explicit stack. The
// grouping itself is lost: a row nested inside another child yields its leaves one after another.
std::vector<Item::Content> Nested::leaves() const {
  std::vector<Item::Content> out;
  std::vector<const Nested*> pending{this};
  while (!pending.empty()) {
    const Nested* node = pending.back();
    pending.pop_back();
    if (node->kind == Case::Field) {
      out.push_back(Item::Content::field(node->text));
    } else if (node->kind == Case::Section) {
      out.push_back(Item::Content::section(node->text));
    } else {
      // Pushed in reverse so that the first child is popped first.
      for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
        pending.push_back(&*child);
    }
  }
  return out;
}

std::optional<CardLayout> CardLayout::from_line(const json::Value& line) {
  if (!line.is_object()) return std::nullopt;
  CardLayout layout;
  // An array under "tabs" decides the form: even an empty one is not followed by a look at "root".
  if (const json::Array* tabs = array_field(line, "tabs")) {
    auto read = grid_tabs(*tabs);
    if (!read) return std::nullopt;
    layout = CardLayout{columns_of(json::field(line, "columns")), std::move(*read)};
  } else if (const json::Value* root = json::field(line, "root"); root && root->is_object()) {
    const json::Array* nested = array_field(*root, "tabs");
    if (nested == nullptr) return std::nullopt;
    layout = converted(nested_tabs(*nested), kNestedColumns);
    // Checked on the flattened items, because the nested form is read without a limit.
    if (item_count(layout) > max_items) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (layout.tabs.empty()) return std::nullopt;
  layout.tidy();
  return layout;
}

// Unlike from_line, this applies no item limit and accepts an empty list of tabs.
CardLayout CardLayout::from_nested(const std::vector<NestedTab>& tabs, std::int64_t columns) {
  CardLayout layout = converted(tabs, columns);
  layout.tidy();
  return layout;
}

json::Value CardLayout::line(std::string_view family_id) const {
  json::Array tabs_out;
  tabs_out.reserve(tabs.size());
  for (const Tab& tab : tabs) {
    json::Array items;
    items.reserve(tab.items.size());
    for (const Item& item : tab.items) {
      const bool field = item.content.kind == Item::Content::Case::Field;
      items.push_back(json::object({{field ? "field" : "section", item.content.text},
                                    {"x", item.x},
                                    {"y", item.y},
                                    {"w", item.w},
                                    {"h", item.h}}));
    }
    tabs_out.push_back(json::object({{"title", tab.title}, {"items", std::move(items)}}));
  }
  return json::object({{"familyId", family_id}, {"columns", columns}, {"tabs", std::move(tabs_out)}});
}

void CardLayout::tidy() {
  for (std::size_t t = 0; t < tabs.size(); ++t) {
    std::vector<Item>& items = tabs[t].items;
    for (Item& item : items) {
      // The width is fixed before x, whose upper bound depends on it: on 12 columns, x = 5 with w
      // = 20 becomes w = 12 and x = 0.
      item.w = std::min(std::max<std::int64_t>(item.w, 1), columns);
      item.h = std::max<std::int64_t>(item.h, 1);
      item.x = std::min(std::max<std::int64_t>(item.x, 0), cells::sub(columns, item.w));
      item.y = std::max<std::int64_t>(item.y, 0);
    }
    std::vector<bool> keep(items.size(), true);
    // One set per tab, so a field may stand in several tabs. Within a tab the first occurrence in
    // reading order stays, taken from the clamped positions; sections are never dropped.
    platform_text::KeyedSet<> seen;
    for (std::size_t i : reading_order(items)) {
      if (const auto id = items[i].field()) keep[i] = seen.insert(*id);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!keep[i]) continue;
      // Closes the gaps while keeping the vector's own order, not the reading order; the test
      // avoids moving an item onto itself.
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
    items.resize(kept);
    settle(t, std::nullopt);
  }
}

}  // namespace quillex::model::layout
