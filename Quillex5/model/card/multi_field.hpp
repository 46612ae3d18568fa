#pragma once

// The rules of one row of the editor of several chosen cards: what the cards hold in a field (nothing, one
// value shared by all, or different values), the change the row prepares in the window's pending
// `MultiEdit` (a value for all, a clear, tags put on or taken off every card), and the tags the row lists.
// A row never writes to the cards: the editor applies the whole edit at once.
//
//   Row row{field, summary, model.chosen().multi_edit()};
//   if (row.mixed()) show_bar();
//   model.chosen().change_multi_edit([&](MultiEdit& edit) { multi_field::stage(edit, row, "4"); });
//
// Plain functions over values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/window/window_values.hpp"

namespace quillex::app::multi_field {

using core_services::CardsSummary;

// What the editor of several cards shows under its header: the reading progress, the no-common-field view,
// the family's layout (cards of one family and no search), the list of the fields kept by the search, or the
// view of a search that kept none.
enum class Content { Reading, NoCommonField, Layout, List, NoResult };
Content content_of(const std::optional<CardsSummary>& summary,
                   const std::optional<std::vector<Field>>& common, const std::vector<Field>& listed,
                   const std::string& search);
// The fields the list shows: those of several families' common ones, else the family's, kept when their
// label holds the search (case and accents ignored).
std::vector<Field> listed_fields(const std::optional<std::vector<Field>>& common,
                                 const std::vector<Field>& fields, const std::string& search);

// The editor a row shows for its field's type.
enum class Editor { Text, Choice, Checkbox, Stars, Tags, None };
Editor editor_of(const Field& field);

// The marker of the choice "Different values", chosen to take a change back.
inline constexpr const char* mixed_marker = "\x01";

struct Row {
  const Field& field;
  const CardsSummary& summary;
  const MultiEdit& edit;

  bool empty() const { return summary.is_empty(field.id); }
  std::optional<JSONValue> common() const { return summary.common(field.id); }
  bool mixed() const { return !empty() && !common(); }
  // The pending change of the field's value: none for no change, a held none for a clear.
  std::optional<std::optional<JSONValue>> pending() const;
  bool changed() const { return edit.fields().contains(field.id); }
  // The display text of the common value, whole; none without a common value.
  std::optional<std::string> common_whole_text() const;
  // The display text of the common value, cut to the text limit; none without a common value.
  std::optional<std::string> common_text() const;
  bool can_clear() const;
  // The text the text editor starts with.
  std::string draft() const;
  // The grey prompt of the empty text editor.
  std::string prompt() const;
  // The choice picker's selection: a choice, "" for none, or the mixed marker.
  std::string choice() const;
  bool checked() const;
  // The stars shown filled.
  std::int64_t stars() const;
};

// Clears the field on every card: for tags, every present tag taken off and none put on.
void clear(MultiEdit& edit, const Row& row);
// The typed text as the change of the field: nothing typed, what all cards hold already, or a text that is
// no value of the type takes the change back.
void stage(MultiEdit& edit, const Row& row, const std::string& typed);
void choose(MultiEdit& edit, const Row& row, const std::string& choice);
// On writes true; off clears the field (never false).
void check(MultiEdit& edit, const Row& row, bool on);
void set_stars(MultiEdit& edit, const Row& row, std::int64_t stars);

// Tags.
void put_tag(MultiEdit& edit, const Field& field, const std::string& tag);
void toggle_removal(MultiEdit& edit, const Field& field, const std::string& tag);
void drop_added(MultiEdit& edit, const Field& field, const std::string& tag);
// Puts the typed tag, trimmed of spaces and tabs, on every card; false for a blank text or one put already.
bool add_tag(MultiEdit& edit, const Field& field, const std::string& typed);

struct TagChip {
  std::string text;
  std::int64_t cards = 0;
  // On every card, or put on all: a strong chip without count.
  bool on_all = false;
  bool removed = false;
};
struct TagList {
  std::vector<TagChip> listed;
  // Put on all and carried by no chosen card yet.
  std::vector<std::string> added;
  // Present tags beyond those listed.
  std::int64_t others = 0;
};
// The first `shown` present tags (the most carried first when not all fit), those taken off after them.
TagList tags(const Row& row, std::int64_t shown);

}  // namespace quillex::app::multi_field
