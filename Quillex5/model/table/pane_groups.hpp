#pragma once

// The window's operations on the groups of its panes (their reading is the kernel's, group_texts.hpp):
// finding a group, the group that holds a card, stepping through the open group, renaming a group's value in
// all its cards (a merge when the new name folds to another group's key) and making a smart list of a group.
//
//   pane_groups::rename_group(*model, group, "Blue");
//
// Main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/group_texts.hpp"

namespace quillex::app::pane_groups {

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
