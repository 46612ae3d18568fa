#pragma once

// The layout builder of a collection window: a mode in which one family's card layouts (wide and compact)
// and fields are designed on a grid. Every change is written at once and is one step of the window's undo
// manager; the builder keeps snapshots of the family's stored lines, undoes a step by writing back the lines
// a snapshot holds, and can put back at once everything it changed in a family since it first showed it.
// Erasing a field is soft: it goes to the trash of fields with its values, and its place is kept, so that
// giving it back puts it where it stood.
//
// `Builder` is a front over the builder's parts, each with its own state, reads, operations and notices:
// the mode (the family, the kind, the tab, what is chosen: the front's own), the steps (`steps()`), the
// drag (`dragging()`), the fields (`fields()`), and the edits of the layout (`edits()`, which hold nothing).
//
//   auto& builder = model.part<Builder>();
//   builder.start_building(std::nullopt);                   // the family shown, wide kind
//   builder.fields().new_field(FieldType::Text, 0, 2);      // one undo step "layout"
//   builder.steps().cancel_changes();                       // the family as the builder found it
//   builder.reset_building();
//
// The mode itself is the window's `Sheet::Building`; the rest of the builder's state lives here. Main
// thread only.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/builder/build_drag.hpp"
#include "Quillex5/model/builder/build_edits.hpp"
#include "Quillex5/model/builder/build_fields.hpp"
#include "Quillex5/model/builder/build_steps.hpp"
#include "Quillex5/model/builder/build_values.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

// `Reread`: the window read the collection again after a change made elsewhere (an undo, a sync pass), so
// that what the builder's views read of the store themselves (the family's category) is read again.
enum class BuilderChange { Mode, Selection, Tab, Created, Reread };
using BuilderChanges = Changes<BuilderChange>;

class Builder final : public NoticedPart<BuilderChange> {
 public:
  explicit Builder(AppModel& model);
  void collection_closed() override;
  // A source left ends the building; the collection read again while building reads the family again.
  void source_leaving() override;
  void collection_reread() override;
  // A family just added opens the builder on its wide layout once the window shows it.
  void source_shown() override;

  // The parts.
  BuildSteps& steps() { return steps_; }
  const BuildSteps& steps() const { return steps_; }
  BuildDragging& dragging() { return dragging_; }
  const BuildDragging& dragging() const { return dragging_; }
  BuildFields& fields() { return fields_; }
  const BuildFields& fields() const { return fields_; }
  BuildEdits& edits() { return edits_; }
  const BuildEdits& edits() const { return edits_; }

  bool building() const;
  LayoutKind kind() const { return kind_; }
  std::size_t tab() const { return tab_; }
  // The current tab, lowered to the last tab of the layout being built.
  std::size_t current_tab() const;
  const std::optional<BuildSelection>& selection() const { return selection_; }
  std::optional<std::size_t> created() const { return created_; }
  // The chosen items that stand on the current tab, and the fields they place.
  std::set<std::size_t> selected_items() const;
  std::vector<std::string> selected_fields() const;
  // The chosen items by name: a section's title quoted, a field's label.
  std::string selected_names() const;

  // The layout the builder shows and edits: the saved layout of the kind being built, or its default, kept
  // to the existing fields.
  CardLayout build_layout() const;
  std::vector<Field> unplaced_fields() const;
  std::optional<Family> family_to_build() const;
  // The header band's text, which says which layout of which family is built with how many cards; the
  // caption over the grid; whether the compact kind can go back to following the wide one.
  std::string banner() const;
  std::string caption() const;
  bool offers_vertical() const;

  void start_building(const std::optional<std::string>& family);
  void change_family(const std::string& id);
  void reset_building();
  // Leaves the builder without reading the source again: the window is about to read another one.
  void leave_building();
  void set_kind(LayoutKind kind);
  void set_tab(std::size_t tab);
  // The tab shown and chosen, as a click on its chip does.
  void choose_tab(std::size_t tab);
  void select(std::optional<BuildSelection> selection);
  void select_item(std::size_t item, bool extending);
  // Marks the item just made for a moment.
  void mark_created(std::size_t item);

 private:
  void begin_building(LayoutKind kind);
  void set_selection(std::optional<BuildSelection> selection);
  void reread_family();

  AppModel& model_;
  BuildSteps& steps_;
  BuildDragging& dragging_;
  BuildFields& fields_;
  BuildEdits edits_;
  LayoutKind kind_ = LayoutKind::Wide;
  std::size_t tab_ = 0;
  std::optional<BuildSelection> selection_;
  std::optional<std::size_t> created_;
  Delayed created_end_;
};

}  // namespace quillex::app
