#pragma once

// The values the layout builder's parts hold and hand to its views: what is chosen, a family's stored
// lines as the builder found them, the cells of the grid and a drag over them, a field in the trash of
// fields; and the texts and symbols of field types.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Quillex5/model/window/window_values.hpp"
#include "model/layout.hpp"
#include "model/roles.hpp"

namespace quillex::app {

using LayoutKind = model::layout::Kind;
using LayoutItem = model::layout::Item;
using FieldType = model::schema::FieldType;

// What is selected in the builder: items of the current tab, a field no item places, or the tab itself.
struct BuildSelection {
  struct Tab {
    bool operator==(const Tab&) const = default;
  };
  std::variant<std::set<std::size_t>, std::string, Tab> value;

  static BuildSelection items(std::set<std::size_t> indexes) { return {std::move(indexes)}; }
  static BuildSelection field(std::string id) { return {std::move(id)}; }
  static BuildSelection tab() { return {Tab{}}; }
  const std::set<std::size_t>* item_set() const { return std::get_if<std::set<std::size_t>>(&value); }
  const std::string* field_id() const { return std::get_if<std::string>(&value); }
  bool is_tab() const { return std::holds_alternative<Tab>(value); }
  bool operator==(const BuildSelection&) const = default;
};

// A family's stored lines as the builder found them, without their marks.
struct BuildSnapshot {
  std::string family;
  std::optional<JSONValue> wide;
  std::optional<JSONValue> compact;
  std::map<std::string, JSONValue> fields;
  // Only the lines whose keys ("layouts/<id>", "fields/<id>") are among these.
  BuildSnapshot narrowed(const std::set<std::string>& touched) const;
  bool operator==(const BuildSnapshot&) const = default;
};

struct CellKey {
  std::int64_t x = 0;
  std::int64_t y = 0;
  auto operator<=>(const CellKey&) const = default;
};

struct BuildRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool contains(double px, double py) const {
    return px >= x && px <= x + width && py >= y && py <= y + height;
  }
  bool operator==(const BuildRect&) const = default;
};

struct GridGeometry {
  std::map<CellKey, BuildRect> frames;
  // The cell under the point, or the nearest one while the point is within 16 points of the grid.
  std::optional<CellKey> cell(double px, double py) const;
};

struct BuildDrag {
  enum class Kind { Item, Field, Corner, LeftCorner };
  struct Source {
    Kind kind = Kind::Item;
    std::size_t index = 0;
    std::string field;
    bool operator==(const Source&) const = default;
  };
  Source source;
  GridGeometry geometry;
  std::map<std::size_t, BuildRect> tabs;
  CellKey grab;
  std::optional<CellKey> target;
  std::optional<std::size_t> target_tab;
};

// A field in the trash of fields, as the erased fields view lists it.
struct ErasedField {
  std::string id;
  std::string label;
  std::string family;
  std::string type;
  std::int64_t filled = 0;
  std::vector<std::string> examples;
  std::string trashed_at;
  bool operator==(const ErasedField&) const = default;
};

// The examples line of an erased field: "For example: …" with the examples joined by ", ", each one longer
// than 40 characters cut to its first 40 followed by "…"; empty when there are none. The view shows it on
// at most `erased_example_lines` lines.
std::string erased_examples_line(const std::vector<std::string>& examples);
inline constexpr int erased_example_lines = 2;
// "Erased on {erased}, gone for good on {leaves}" in the locale's long dates, the second the first plus the
// stay in the trash of fields; empty when `trashed_at` is no instant text.
std::string erased_dates_line(const std::string& trashed_at);
// The view's explanation, with the whole days a field stays in the trash of fields.
std::string erased_explanation();

// The keys ("table/id") of every line and tombstone a change writes and every line a patch names.
std::set<std::string> touched_keys(const LineState& change, const LinePatch& patch);
// The localised name of a field type, the raw name for a type this version does not know.
std::string type_label(const std::string& type_name);
// The item of a menu of the field types: the type's name with its access key.
std::string type_menu_item(FieldType type);
// The symbol of a field type; "questionmark.square" for a type this version does not know.
std::string type_symbol(const std::string& type_name);
// The fourteen field types in their order.
const std::vector<FieldType>& type_choices();

}  // namespace quillex::app
