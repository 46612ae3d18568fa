#pragma once

// The groups of the panes as the window reads them: the texts each card is grouped by, read from the base
// once per grouping key and then kept card by card, and the groups of every pane worked out off the main
// thread by the core's grouping. The window reads the texts after a source is applied or a pane changed,
// and works the groups out after the rows shown were worked out. Main thread only.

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

// Reads, off the main thread, the texts of the grouping keys of the panes that show groups and are not read
// yet: out of the rows held when columns show the key's fields, else through a store of its own; then shows
// the rows again. A failed read, or an answer for a collection the window has left (or, out of the rows, for
// a source it has left), is dropped.
void load_group_texts(AppModel& model);
// Works out the groups of every pane that shows groups, off the main thread; a newer grouping drops an
// older one's answer. Without such a pane the groups are emptied and the status cleared.
void compute_groups(AppModel& model);
// The groupable fields among those the grouped pane groups by, in the order of the groupable fields.
std::vector<Field> grouped_fields(const AppModel& model);

}  // namespace quillex::app::pane_groups
