#pragma once

// Card layouts of a family: a grid of columns on which field items and section titles stand, on one or
// more tabs; a wide and a compact kind, each stored as one line of table "layouts".
//
//   if (auto layout = CardLayout::from_line(line); layout && layout->drawable()) ...
//   CardLayout shown = (stored ? *stored : CardLayout::plain(fields, 12)).shown(fields);
//   layout.place(tab, item, x, y);          // every edit ends with a settled tab
//   json::Value line = layout.line(family_id);
//
// Reading never fails: what a line holds is skipped, defaulted or clamped, and every layout read is
// tidied: sizes at least 1, items inside the grid, no field twice on a tab, no overlap, no empty row
// above the last item. Field ids and titles compare under canonical equivalence.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "model/schema.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::model::layout {

class Kind {
 public:
  enum Value : std::uint8_t { Wide, Compact };

  constexpr Kind(Value value) : value_(value) {}
  constexpr operator Value() const { return value_; }

  // Exactly the bytes of "wide" or "compact"; nothing otherwise.
  static std::optional<Kind> from_raw(std::string_view name);
  std::string_view name() const;

  // The id of the family's layout line of this kind: the family id for wide, family id + ".compact"
  // for compact.
  std::string id(std::string_view family_id) const;

 private:
  Value value_;
};

// One thing placed on a tab: it covers columns x to x + w - 1 and rows y to y + h - 1.
struct Item {
  struct Content {
    enum class Case : std::uint8_t { Field, Section };

    Case kind = Case::Field;
    // The field id, or the section's title.
    std::string text;

    static Content field(std::string id) { return {Case::Field, std::move(id)}; }
    static Content section(std::string title) { return {Case::Section, std::move(title)}; }

    friend bool operator==(const Content& a, const Content& b);
  };

  Content content;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t w = 1;
  std::int64_t h = 1;

  // The field id for a field item; nothing for a section title.
  std::optional<std::string_view> field() const;

  friend bool operator==(const Item& a, const Item& b);
};

struct Tab {
  std::string title;
  // In the order of the line; the order on screen is `CardLayout::reading_order`.
  std::vector<Item> items;

  friend bool operator==(const Tab& a, const Tab& b);
};

// A node of the older nested form of a layout, which is read and converted but never written.
struct Nested {
  enum class Case : std::uint8_t { Row, Column, Field, Section };

  Case kind = Case::Column;
  // The field id or the section's title; empty for a row or a column.
  std::string text;
  // The nodes side by side (row) or one below the other (column).
  std::vector<Nested> children;

  static Nested row(std::vector<Nested> children) { return {Case::Row, {}, std::move(children)}; }
  static Nested column(std::vector<Nested> children) { return {Case::Column, {}, std::move(children)}; }
  static Nested field(std::string id) { return {Case::Field, std::move(id), {}}; }
  static Nested section(std::string title) { return {Case::Section, std::move(title), {}}; }

  // Nothing unless the value is an object with a text "field" or "section", or a text "group" and a
  // "children" array (children that are no node are dropped); a group "row" is a row, any other a column.
  static std::optional<Nested> from_value(const json::Value& value);

  // The item contents under the node, depth first; whatever structure lies below is flattened.
  std::vector<Item::Content> leaves() const;

  friend bool operator==(const Nested& a, const Nested& b);
};

struct NestedTab {
  std::string title;
  std::vector<Nested> children;
};

class CardLayout {
 public:
  // A line holding more items than this, on all its tabs, reads as no layout: no card draws that many,
  // and settling them would take too long.
  static constexpr std::size_t max_items = 10'000;

  std::int64_t columns = 12;
  std::vector<Tab> tabs;

  friend bool operator==(const CardLayout& a, const CardLayout& b);

  // Reading and writing lines.
  //
  // The layout of a line in the grid form ("tabs" an array) or else the older nested form ("root" an
  // object with a "tabs" array, converted on 12 columns), tidied; nothing when the value is no object,
  // holds neither form, yields no tab or holds more than `max_items` items.
  static std::optional<CardLayout> from_line(const json::Value& line);
  // The nested tabs on that many columns: a row's children side by side on shares of the width, every
  // other node one full-width item per leaf; tidied. Possibly with no tab.
  static CardLayout from_nested(const std::vector<NestedTab>& tabs, std::int64_t columns);
  // The grid form of the line, under the family id; the writer of the change adds its mark.
  json::Value line(std::string_view family_id) const;
  // Sizes at least 1, items clamped into the grid, a field's later items on a tab (in reading order)
  // dropped, every tab settled.
  void tidy();

  // Derived layouts; none changes this layout.
  //
  // The positions of the items by row, then column, then position.
  static std::vector<std::size_t> reading_order(std::span<const Item> items);
  // One untitled tab with one full-width row per field.
  static CardLayout plain(std::span<const schema::Field> fields, std::int64_t columns);
  // The ids of the fields that some item shows, on any tab.
  platform_text::KeyedSet<> placed() const;
  // Without the items of fields that are not among these; settled; at least one tab.
  CardLayout known(std::span<const schema::Field> fields) const;
  // `known` of the fields, with every field that this layout does not place added as a full-width row at
  // the bottom of the first tab, in the order of the fields.
  CardLayout shown(std::span<const schema::Field> fields) const;
  // Every tab's items one below the other in reading order, each a full-width row on that many columns.
  CardLayout vertical(std::int64_t columns) const;
  // At most 100 columns and no item taller than 100 rows.
  bool drawable() const;

  // Editing, one tab at a time; each ends with the tabs it changed settled, the edited item kept in
  // place. A tab or an item index out of range changes nothing.
  //
  // Puts the item on the cell, cutting the item there in two when both parts keep a useful width.
  void place(std::size_t tab, std::size_t item, std::int64_t x, std::int64_t y);
  // Drops a dragged item with the pointer on the cell, grabbed that many cells from its top-left cell:
  // into the free space around a free cell, no wider or taller than it was; else placed.
  void drop(std::size_t tab, std::size_t item, std::int64_t x, std::int64_t y, std::int64_t grab_x,
            std::int64_t grab_y);
  // A new item appended to the tab and dropped on the cell; its index.
  std::optional<std::size_t> add(Item::Content content, std::size_t tab, std::int64_t x, std::int64_t y);
  // A new size from the bottom-right corner; the top-left cell stays.
  void resize(std::size_t tab, std::size_t item, std::int64_t w, std::int64_t h);
  // A new left column and height from the bottom-left corner; the right edge stays.
  void resize_from_left(std::size_t tab, std::size_t item, std::int64_t x, std::int64_t h);
  // Moves the item to the bottom of another tab.
  void move_item(std::size_t tab, std::size_t item, std::size_t to_tab);
  void remove(std::size_t tab, std::size_t item);
  // Removes each item once; indices out of range are ignored.
  void remove_items(std::size_t tab, std::span<const std::size_t> items);

  // Settling and spreading.
  //
  // Items into the grid, overlapping ones pushed down below those before them in reading order (the kept
  // item first, never pushed), then empty rows closed.
  void settle(std::size_t tab, std::optional<std::size_t> keeping);
  // A copy whose items are widened into the free columns beside them, for drawing only.
  CardLayout spread() const;
};

}  // namespace quillex::model::layout
