#pragma once

// The layout builder of a collection window: a mode in which one family's card layouts (wide and compact)
// and fields are designed on a grid. Every change is written at once and is one step of the window's undo
// manager; the builder keeps snapshots of the family's stored lines, undoes a step by writing back the lines
// a snapshot holds, and can put back at once everything it changed in a family since it first showed it.
// Erasing a field is soft: it goes to the trash of fields with its values, and its place is kept, so that
// giving it back puts it where it stood.
//
//   auto& builder = model.part<Builder>();
//   builder.start_building(std::nullopt);          // the family shown, wide kind
//   builder.new_field(FieldType::Text, 0, 2);      // one undo step "layout"
//   builder.cancel_changes();                      // the family as the builder found it
//   builder.reset_building();
//
// The mode itself is the window's `Sheet::Building`; the rest of the builder's state lives here. Main
// thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"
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

// `Reread`: the window read the collection again after a change made elsewhere (an undo, a sync pass), so
// that what the builder's views read of the store themselves (the family's category) is read again.
enum class BuilderChange { Mode, Selection, Tab, Drag, Created, Erasing, Erased, Reread };
using BuilderChanges = Changes<BuilderChange>;

// The keys ("table/id") of every line and tombstone a change writes and every line a patch names.
std::set<std::string> touched_keys(const LineState& change, const LinePatch& patch);
// The localised name of a field type, the raw name for a type this version does not know.
std::string type_label(const std::string& type_name);
// The symbol of a field type; "questionmark.square" for a type this version does not know.
std::string type_symbol(const std::string& type_name);
// The fourteen field types in their order.
const std::vector<FieldType>& type_choices();

class Builder final : public NoticedPart<BuilderChange> {
 public:
  explicit Builder(AppModel& model);
  void collection_closed() override;
  // Erased fields follow every reading of the collection; a source left ends the building.
  void collection_read() override { read_erased_fields(); }
  void source_leaving() override;
  void collection_reread() override;

  // State (builder.cpp).
  bool building() const;
  LayoutKind kind() const { return kind_; }
  std::size_t tab() const { return tab_; }
  // The current tab, lowered to the last tab of the layout being built.
  std::size_t current_tab() const;
  const std::optional<BuildSelection>& selection() const { return selection_; }
  const std::optional<BuildDrag>& drag() const { return drag_; }
  const std::optional<std::pair<double, double>>& pointer() const { return pointer_; }
  std::optional<std::size_t> created() const { return created_; }
  const std::optional<std::vector<std::string>>& erasing() const { return erasing_; }
  const std::map<std::string, BuildSnapshot>& entries() const { return entries_; }
  const std::vector<ErasedField>& erased_fields() const { return erased_fields_; }
  // Written by the grid's cells and the tab strip; no view is told.
  std::map<CellKey, BuildRect>& frames() { return frames_; }
  std::map<std::size_t, BuildRect>& tab_frames() { return tab_frames_; }

  // The layout the builder shows and edits: the saved layout of the kind being built, or its default, kept
  // to the existing fields.
  CardLayout build_layout() const;
  std::vector<Field> unplaced_fields() const;
  std::optional<Family> family_to_build() const;
  std::int64_t filled_count(const std::string& field) const;

  // Mode (builder.cpp).
  void start_building(const std::optional<std::string>& family);
  void begin_building(LayoutKind kind);
  void change_family(const std::string& id);
  void reset_building();
  // Leaves the builder without reading the source again: the window is about to read another one.
  void leave_building();
  void set_kind(LayoutKind kind);
  void set_tab(std::size_t tab);
  void select(std::optional<BuildSelection> selection);
  void select_item(std::size_t item, bool extending);
  void ask_erase_selection();
  void ask_erase(std::vector<std::string> ids);
  void set_erasing(std::optional<std::vector<std::string>> ids);
  void mark_created(std::size_t item);

  // Steps, snapshots and cancelling (build_steps.cpp).
  BuildSnapshot snapshot(const std::optional<std::string>& family) const;
  void record_step(const std::string& name, const BuildSnapshot& before,
                   const std::set<std::string>& touched);
  void restore(const BuildSnapshot& snapshot, const std::set<std::string>& touched);
  void cancel_changes();
  bool has_changes() const;

  // Erasing and giving back fields (build_fields.cpp).
  void erase_fields(const std::vector<std::string>& ids);
  void give_back_field(const std::string& id);
  void read_erased_fields();
  // The erase question about the fields of `erasing()` that the family has: its title and its message, the
  // cards that fill them counted now.
  std::string erase_title() const;
  std::string erase_message() const;
  // The roles offered to a field: those of its type offered to its family's category, and the one it carries.
  std::vector<model::roles::Role> roles_offered(const Field& field) const;

  // New fields, tabs and sections (build_fields.cpp and build_edits.cpp).
  void new_field(FieldType type, std::int64_t x, std::int64_t y);
  void new_field_at_end(FieldType type);
  void back_to_vertical();
  void delete_tab();
  void retitle_section(std::size_t item, const std::string& title, const std::string& from);

  // Layout edits (build_edits.cpp): each one step "layout".
  void save_layout(const CardLayout& layout);
  void remove_items(const std::set<std::size_t>& items, std::size_t tab);
  void move_items(const std::vector<std::size_t>& items, std::size_t from, std::size_t to);
  void retitle_section_at(std::size_t tab, std::size_t item, const std::string& title);
  std::optional<std::size_t> add_tab();
  void remove_tab(std::size_t tab, std::size_t into);
  std::optional<std::size_t> add_section(std::size_t tab);
  void resize_item(std::size_t tab, std::size_t item, std::int64_t w, std::int64_t h);
  void resize_items(const std::set<std::size_t>& items, std::size_t tab, std::int64_t dw, std::int64_t dh);
  void retitle_tab(std::size_t tab, const std::string& title);
  void remove_item(std::size_t item);
  void remove_selected_items();
  void move_selection(std::size_t to_tab);

  // Field settings (build_fields.cpp): one step "field settings" each; nothing when nothing differs.
  void set_fields_mandatory(const std::vector<std::string>& ids, bool mandatory);
  void set_fields_label(const std::vector<std::string>& ids, const std::string& label);
  void set_fields_role(const std::vector<std::string>& ids, const std::string& role);
  void set_fields_choices(const std::vector<std::string>& ids, const std::vector<std::string>& choices);
  void set_fields_option(const std::vector<std::string>& ids, const std::string& option,
                         const std::optional<JSONValue>& value);
  void set_fields_default(const std::vector<std::string>& ids, const std::string& text);

  // Drag and drop (build_drag.cpp).
  void drag_changed(const BuildDrag::Source& source, std::pair<double, double> start,
                    std::pair<double, double> location);
  void drag_ended();
  CardLayout dropped_layout() const;
  std::optional<std::size_t> dragged_item() const;

 private:
  // The write of one builder change: no core undo step, then its own undo step, then the family read again.
  void write_step(const std::string& name, const BuildSnapshot& before, const LineState& change,
                  const LinePatch& patch, const std::string& at);
  // One layout edit on the layout being built.
  void edit_layout(const std::function<void(CardLayout&)>& edit);
  // The layout's line under the family id, marked with the instant and the window's device.
  JSONValue layout_line(const CardLayout& layout, const std::string& family, const std::string& at) const;
  void edit_fields(const std::vector<std::string>& ids,
                   const std::function<void(JSONValue::Object&)>& change);
  void set_selection(std::optional<BuildSelection> selection);
  void reread_family();
  std::string now() const;

  AppModel& model_;
  LayoutKind kind_ = LayoutKind::Wide;
  std::size_t tab_ = 0;
  std::optional<BuildSelection> selection_;
  std::map<std::string, BuildSnapshot> entries_;
  std::map<std::string, std::set<std::string>> touched_;
  std::optional<BuildDrag> drag_;
  std::optional<std::pair<double, double>> pointer_;
  std::optional<std::size_t> created_;
  std::optional<std::vector<std::string>> erasing_;
  std::vector<ErasedField> erased_fields_;
  std::map<CellKey, BuildRect> frames_;
  std::map<std::size_t, BuildRect> tab_frames_;
  Delayed created_end_;
};

}  // namespace quillex::app
