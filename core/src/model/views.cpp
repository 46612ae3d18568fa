/*
 * Reads the stored JSON of a view's settings into ViewSettings, writes it back and compares two of
 * them. from_value reads the columns first, since the older sort form is an index into them, then
 * the sort, flags, statistics and panes; a part that is missing or of the wrong kind is skipped
 * and leaves its default. fields writes the current form and leaves out what is unset. Names, ids
 * and keys are compared through platform_text, so canonically equivalent spellings count as one.
 */
#include "model/views.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/schema.hpp"
#include "platform_text/characters.hpp"

namespace quillex::model::views {

namespace {

using json::field;

// The order must follow the Value enums: from_raw casts an index in these arrays to a Value, and
// name() uses the Value as an index. "tablet" at index 1 is Device::Tablet; a new enumerator needs
// its name at the same position.
constexpr std::array<std::string_view, 3> kDeviceNames = {"desktop", "tablet", "phone"};
constexpr std::array<std::string_view, 3> kPaneViewNames = {"table", "grid", "gallery"};

template <std::size_t N>
std::optional<std::size_t> position_of(std::string_view name, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (platform_text::equal(name, names[i])) return i;
  }
  return std::nullopt;
}

// A missing key and a value that is no boolean both give nothing, so callers can tell an unset
// flag from one set to false.
std::optional<bool> flag_at(const json::Value& object, std::string_view key) {
  const json::Value* value = field(object, key);
  return value ? value->as_bool() : std::nullopt;
}

json::Value texts_value(const std::vector<std::string>& texts) {
  json::Array items;
  items.reserve(texts.size());
  for (const std::string& text : texts) items.emplace_back(text);
  return json::Value(std::move(items));
}

// A pane of the current or of an older form; nothing for an element without a known text "view".
std::optional<Pane> pane_of(const json::Value& element) {
  if (!element.is_object()) return std::nullopt;
  const json::Value* view = field(element, "view");
  const std::string* name = view ? view->as_string() : nullptr;
  if (!name) return std::nullopt;

  Pane pane;
  bool older_grouped = false;
  if (const std::optional<PaneView> current = PaneView::from_raw(*name)) {
    pane.view = *current;
  } else if (platform_text::equal(*name, "grouped")) {
    // The name "grouped" stands for a grid with grouping on; written again, it becomes "view":
    // "grid" with "grouped": true.
    pane.view = PaneView::Grid;
    older_grouped = true;
  } else if (platform_text::equal(*name, "stats")) {
    pane.view = PaneView::Table;
  } else {
    return std::nullopt;
  }
  if (const json::Value* size = field(element, "size")) pane.size = size->as_double();
  // The older name wins over the member: {"view": "grouped", "grouped": false} still gives a
  // grouped pane.
  pane.grouped = older_grouped || flag_at(element, "grouped").value_or(false);
  pane.group = schema::texts_of(field(element, "group"));
  return pane;
}

void read_sort(const json::Value& value, ViewSettings& settings) {
  // A "sort" object settles the matter even when its "fields" give no texts: the older keys below
  // are then not looked at.
  if (const json::Value* sort = field(value, "sort"); sort && sort->is_object()) {
    settings.sort = schema::texts_of(field(*sort, "fields"));
    if (const std::optional<bool> ascending = flag_at(*sort, "ascending")) settings.ascending = *ascending;
    return;
  }
  // The older form: the index of a column and a top-level direction.
  const json::Value* column = field(value, "sortColumn");
  const std::optional<double> index = column ? column->as_double() : std::nullopt;
  if (!index) return;
  // The index is cut toward zero, so 1.9 means column 1 and -0.5 means column 0. The range is
  // checked while the index is still a double, because casting one that does not fit std::size_t
  // is undefined; with no columns, no index passes.
  const double whole = std::trunc(*index);
  if (whole < 0 || whole >= static_cast<double>(settings.columns.size())) return;
  settings.sort = settings.columns[static_cast<std::size_t>(whole)];
  if (const std::optional<bool> ascending = flag_at(value, "ascending")) settings.ascending = *ascending;
}

void read_statistics(const json::Value& value, ViewSettings& settings) {
  const json::Value* statistics = field(value, "statistics");
  if (!statistics || !statistics->is_object()) return;
  if (const json::Value* fields = field(*statistics, "fields"); fields && fields->is_object()) {
    // Members come in the byte order of their keys; an equivalent key later replaces the texts in place.
    for (const auto& [measure, ids] : *fields->as_object()) {
      std::vector<std::string> texts = schema::texts_of(&ids);
      // A measure without texts is not stored, which keeps the rule that statistics hold no empty
      // list; it also leaves an earlier equivalent key as it was.
      if (!texts.empty()) settings.statistics.insert(measure, std::move(texts));
    }
  }
  if (const json::Value* period = field(*statistics, "period"); period && period->as_string()) {
    settings.period = *period->as_string();
  }
}

// Leaves out "grouped" when false and "group" when empty, since pane_of reads their absence as the
// same values.
json::Value pane_value(const Pane& pane) {
  json::Object members;
  members.emplace("view", pane.view.name());
  if (pane.grouped) members.emplace("grouped", true);
  if (!pane.group.empty()) members.emplace("group", texts_value(pane.group));
  // A size that no JSON can hold is left out rather than stopping the core.
  if (pane.size) {
    if (std::optional<json::Value> size = json::try_number(*pane.size))
      members.emplace("size", std::move(*size));
  }
  return json::Value(std::move(members));
}

}  // namespace

std::optional<Device> Device::from_raw(std::string_view name) {
  if (const auto i = position_of(name, kDeviceNames)) return Device(static_cast<Value>(*i));
  return std::nullopt;
}

std::string_view Device::name() const { return kDeviceNames[value_]; }

std::optional<PaneView> PaneView::from_raw(std::string_view name) {
  if (const auto i = position_of(name, kPaneViewNames)) return PaneView(static_cast<Value>(*i));
  return std::nullopt;
}

std::string_view PaneView::name() const { return kPaneViewNames[value_]; }

ViewSettings ViewSettings::from_value(const json::Value* value) {
  ViewSettings settings;
  if (!value || !value->is_object()) return settings;

  if (const json::Value* columns = field(*value, "columns")) {
    if (const json::Array* elements = columns->as_array()) {
      for (const json::Value& element : *elements) {
        if (!element.is_object()) continue;
        std::vector<std::string> ids = schema::texts_of(field(element, "fields"));
        if (!ids.empty()) settings.columns.push_back(std::move(ids));
      }
    }
  }
  // The columns must be filled before this call: read_sort takes an older "sortColumn" as an index
  // into settings.columns and would find nothing there otherwise.
  read_sort(*value, settings);
  settings.card_shown = flag_at(*value, "cardShown");
  settings.family_column_shown = flag_at(*value, "familyColumnShown");
  read_statistics(*value, settings);
  if (const json::Value* panes = field(*value, "panes")) {
    if (const json::Array* elements = panes->as_array()) {
      // Only the first two elements count, whether or not they give a pane.
      for (std::size_t i = 0; i < elements->size() && i < 2; ++i) {
        if (std::optional<Pane> pane = pane_of((*elements)[i])) settings.panes.push_back(std::move(*pane));
      }
    }
  }
  return settings;
}

json::Object ViewSettings::fields() const {
  json::Object members;
  if (!columns.empty()) {
    json::Array items;
    for (const std::vector<std::string>& ids : columns) {
      items.push_back(json::object({{"fields", texts_value(ids)}}));
    }
    members.emplace("columns", std::move(items));
  }
  if (!sort.empty()) {
    members.emplace("sort", json::object({{"fields", texts_value(sort)}, {"ascending", ascending}}));
  }
  if (!panes.empty()) {
    json::Array items;
    for (const Pane& pane : panes) items.push_back(pane_value(pane));
    members.emplace("panes", std::move(items));
  }
  if (card_shown) members.emplace("cardShown", *card_shown);
  if (family_column_shown) members.emplace("familyColumnShown", *family_column_shown);
  if (!statistics.empty() || period) {
    json::Object block;
    if (!statistics.empty()) {
      json::Object measures;
      for (const auto& [measure, ids] : statistics) measures.emplace(std::string(measure), texts_value(ids));
      block.emplace("fields", std::move(measures));
    }
    if (period) block.emplace("period", *period);
    members.emplace("statistics", std::move(block));
  }
  return members;
}

namespace {

// The defaulted operator== of Pane compares the group's texts byte for byte; here they go through
// equal_texts. Sizes must be both set or both unset, and are dereferenced only when set.
bool same_pane(const Pane& a, const Pane& b) {
  return a.view == b.view && a.grouped == b.grouped && platform_text::equal_texts(a.group, b.group) &&
         a.size.has_value() == b.size.has_value() && (!a.size || *a.size == *b.size);
}

bool same_text(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a.has_value() == b.has_value() && (!a || platform_text::equal(*a, *b));
}

}  // namespace

bool operator==(const ViewSettings& a, const ViewSettings& b) {
  // Panes and columns are compared by position, so the same ones in another order make the
  // settings differ.
  if (!std::ranges::equal(a.panes, b.panes, same_pane)) return false;
  if (!std::ranges::equal(a.columns, b.columns,
                          [](const auto& x, const auto& y) { return platform_text::equal_texts(x, y); })) {
    return false;
  }
  if (!platform_text::equal_texts(a.sort, b.sort) || a.ascending != b.ascending ||
      a.card_shown != b.card_shown || a.family_column_shown != b.family_column_shown) {
    return false;
  }
  // With equal sizes and keys that are unique within a map, finding each measure of a in b is
  // enough: b has no room for an extra one.
  if (a.statistics.size() != b.statistics.size()) return false;
  for (const auto& [measure, fields] : a.statistics) {
    const auto* other = b.statistics.get(measure);
    if (other == nullptr || !platform_text::equal_texts(fields, *other)) return false;
  }
  return same_text(a.period, b.period);
}

bool ViewSettings::is_default() const {
  // ascending must be true, as that is its default. An optional flag set to false still counts as
  // set, so the test is on its presence and not on its value.
  return panes.empty() && columns.empty() && sort.empty() && statistics.empty() && !period && ascending &&
         !card_shown && !family_column_shown;
}

std::string ViewSettings::id(std::string_view element, Device device) {
  // id("f1", Device::Tablet) gives "f1.tablet". The element's text goes in unchanged, even if it
  // has a dot itself.
  std::string id(element);
  id += '.';
  id += device.name();
  return id;
}

}  // namespace quillex::model::views
