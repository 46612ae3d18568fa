#pragma once

// The settings of the view of one sidebar element (a family, a list…) on one class of device: panes,
// table columns, sort, card pane, family column and statistics.
//
//   ViewSettings settings = ViewSettings::from_value(json::field(line, "display"));
//   settings.sort = {"f1"};
//   std::string text = json::canonical(json::Value(settings.fields()));
//
// Reading never fails: what is missing or of another kind keeps its default. Writing gives the current
// form only, so a line read and written again loses its older keys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::model::views {

// A class of device; its settings are kept apart.
class Device {
 public:
  enum Value : std::uint8_t { Desktop, Tablet, Phone };

  constexpr Device(Value value) : value_(value) {}
  constexpr operator Value() const { return value_; }

  // The device whose name is canonically equivalent to the text (case counts).
  static std::optional<Device> from_raw(std::string_view name);
  // "desktop", "tablet", "phone".
  std::string_view name() const;

 private:
  Value value_;
};

// How a pane shows its cards.
class PaneView {
 public:
  enum Value : std::uint8_t { Table, Grid, Gallery };

  constexpr PaneView(Value value) : value_(value) {}
  constexpr operator Value() const { return value_; }

  // The view whose name is canonically equivalent to the text (case counts); the older names are not
  // read here.
  static std::optional<PaneView> from_raw(std::string_view name);
  // "table", "grid", "gallery".
  std::string_view name() const;

 private:
  Value value_;
};

struct Pane {
  // The size the pane shows its cards at, as the application measures it.
  std::optional<double> size;
  // The field ids the pane groups by, one per family.
  std::vector<std::string> group;
  bool grouped = false;
  PaneView view = PaneView::Table;

  // A size that is no number equals nothing, not even itself.
  friend bool operator==(const Pane&, const Pane&) = default;
};

struct ViewSettings {
  // At most two are read; none means the application's own default.
  std::vector<Pane> panes;
  // Each column: the ids of the fields it shows, one per family; never empty.
  std::vector<std::vector<std::string>> columns;
  // The field ids of the column the rows are sorted by; empty when there is no sort.
  std::vector<std::string> sort;
  // Statistics measure name → the fields it reads (never empty).
  platform_text::KeyedMap<std::vector<std::string>> statistics;
  // The statistics period ("all", "twelveMonths", "thisYear", "lastYear" or any other text).
  std::optional<std::string> period;
  bool ascending = true;
  std::optional<bool> card_shown;
  std::optional<bool> family_column_shown;

  // The settings that a JSON value holds; the default settings for nothing, null or a non-object.
  static ViewSettings from_value(const json::Value* value);
  static ViewSettings from_value(const json::Value& value) { return from_value(&value); }

  // The JSON members of the settings, each only when set; the default settings give no member.
  json::Object fields() const;

  // Whether they equal the default settings.
  bool is_default() const;

  // Field by field, texts and keys under canonical equivalence, the statistics in any order of entry; a
  // pane's size that is no number equals nothing, not even itself.
  friend bool operator==(const ViewSettings& a, const ViewSettings& b);

  // The id of the "views" line of an element on a device: element + "." + device name.
  static std::string id(std::string_view element, Device device);
};

}  // namespace quillex::model::views
