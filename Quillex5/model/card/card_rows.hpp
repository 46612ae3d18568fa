#pragma once

// A new card made in a family the source can hold, and the refresh of one card's row after any change to
// the card.
//
//   if (!new_card_families(*model).empty()) new_card(*model);  // chooses it and opens its edition
//   refresh_row(*model, card);                                  // its cells from what the base holds now
//
// Main thread only.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::card_rows {

// The families a new card may take from the source shown: the family shown, those a list covers, all of
// them for all cards, none for the trash.
std::vector<Family> new_card_families(const AppModel& model);
// The family proposed: the current one when it is offered among several, else the first offered.
std::optional<std::string> new_card_family(const AppModel& model);
// One family offered: the card is made in it; several: the window asks which
// (`Sheet::ChoosingNewCardFamily`).
void new_card(AppModel& model);
// Makes a card of that family with its default values (and its membership of a simple list shown) as one
// undoable step, shows its row, chooses it and opens its edition on the title field.
void new_card(AppModel& model, const std::string& family);

// Reads the card again where it is shown: the chosen card, and its row's cells.
void refresh_row(AppModel& model, const std::string& card);

// The cells of a card's row under the window's columns.
std::vector<std::string> cells(const RowColumns& columns, const std::string& family,
                               const std::map<std::string, JSONValue>& values,
                               const std::map<std::string, std::vector<std::string>>& items,
                               const std::string& created);

}  // namespace quillex::app::card_rows
