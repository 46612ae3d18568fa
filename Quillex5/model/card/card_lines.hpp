#pragma once

// The lines of one card's fields a window writes: a value line (or its tombstone), the item lines of a field
// replaced whole, and the merge of several changes into one. These builders are the only forms of value and
// item lines the application writes.
//
//   LineState change = card_lines::value_change(model, JSONValue("Dune"), card, title_field, at);
//   card_lines::merge(change, card_lines::items_change(model, {"sf"}, card, "tags", at));
//
// Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::card_lines {

// The "values" line of the card and field marked with the instant and the window's device, or its
// tombstone when `value` is none.
LineState value_change(const AppModel& model, const std::optional<JSONValue>& value, const std::string& card,
                       const Field& field, const std::string& at);
// The same marked by that device, for work off the main thread.
LineState value_change(const std::string& device, const std::optional<JSONValue>& value,
                       const std::string& card, const std::string& field, const std::string& at);
// The whole list of item lines of the card and field, ranked from 1, with a tombstone for every text the
// card holds now that the list lacks. Texts are trimmed of spaces and tabs; empty ones are dropped.
LineState items_change(const AppModel& model, const std::vector<std::string>& texts, const std::string& card,
                       const std::string& field, const std::string& at);
// The item lines of those texts as they are, ranked from 1, with nothing taken away.
LineState item_lines(const AppModel& model, const std::vector<std::string>& texts, const std::string& card,
                     const std::string& field, const std::string& at);
// Lines and tombstones of `more` over those of `into`, table by table and id by id.
void merge(LineState& into, const LineState& more);

}  // namespace quillex::app::card_lines
