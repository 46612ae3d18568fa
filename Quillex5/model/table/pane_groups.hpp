#pragma once

// The groups of a pane that shows cards grouped by a field: the texts each card is grouped by, read from
// the base once per grouping key and then kept card by card; the groups of every pane worked out off the
// main thread by the core's grouping; and the window's operations on them: finding a group, the group that
// holds a card, stepping through the open group, renaming a group's value in all its cards (a merge when
// the new name folds to another group's key) and making a smart list of a group.
//
//   pane_groups::load_group_texts(*model);   // after a source is applied or a pane changed
//   pane_groups::compute_groups(*model);     // after the rows shown were worked out
//   pane_groups::rename_group(*model, group, "Blue");
//
// Main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::pane_groups {

// The fields of the source shown that can group cards: texts, choices and tags, in their order.
std::vector<Field> groupable_fields(const AppModel& model);
// The first pane that shows groups.
std::optional<Pane> grouped_pane(const AppModel& model);
// The grouping key of a list of fields: their ids joined by commas.
std::string key_of(const std::vector<std::string>& fields);
// The names of the card's texts in the grouped pane, joined by ", "; empty without a grouped pane.
std::string group_text(const AppModel& model, const std::string& card);

// Reads, off the main thread through a store of its own, the texts of the grouping keys of the panes that
// show groups and are not read yet; then shows the rows again. A failed read, or an answer for a collection
// the window has left, is dropped.
void load_group_texts(AppModel& model);
// Works out the groups of every pane that shows groups, off the main thread; a newer grouping drops an
// older one's answer. Without such a pane the groups are emptied and the status cleared.
void compute_groups(AppModel& model);
// A card's new values and items after a write; whether its groups changed under any key read.
bool update_group_texts(AppModel& model, const std::string& card,
                        const std::map<std::string, JSONValue>& values,
                        const std::map<std::string, std::vector<std::string>>& items);

// The group of that id in the first pane.
std::optional<Grouping::Group> group_with_id(const AppModel& model, const std::string& id);
// The first cell of each shown row among the cards, by card id.
std::map<std::string, std::string> row_titles(const AppModel& model, const std::vector<std::string>& cards);
// The position of the group a card is shown in, in a pane: of several, the one holding exactly the chosen
// cards, else the open group, else the first.
std::optional<std::int64_t> group_index(const AppModel& model, const std::string& card, std::size_t pane);
// Chooses the card `offset` places from the chosen one in the open group, within its ends; the group's first
// card when not exactly one of its cards is chosen. The card chosen.
std::optional<std::string> step_in_open_group(AppModel& model, std::int64_t offset);
// The group a rename to that name would merge into, other than the one renamed.
std::optional<Grouping::Group> existing_group(const AppModel& model, const std::string& name,
                                              const std::string& excluding);
// Writes the new name into the grouped fields of every card of the group, as one undoable step named after
// the old name; an empty or unchanged name, or the group of cards without value, does nothing.
void rename_group(AppModel& model, const Grouping::Group& group, const std::string& name);
// Saves a smart list selecting the group's cards by its name in each grouped field, matching any.
void make_list(AppModel& model, const Grouping::Group& group);

}  // namespace quillex::app::pane_groups
