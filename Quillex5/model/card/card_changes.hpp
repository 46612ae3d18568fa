#pragma once

// The changes a window makes to one card's fields: a value set or erased, the item texts of a field
// replaced, an edition's snapshot written back, cards put in the trash. Each write is one undoable step
// through the window model's write path, followed by a refresh of the card's row.
//
//   set_value(*model, JSONValue("Dune"), title_field, std::nullopt);  // "typing in “Title”"
//   set_items(*model, {"sf", "classic"}, tags_field, card);
//   if (save_edition(*model, edition, wrote, arrived, fields)) end_editing();
//
// Main thread only.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::card_changes {

// No card given means the single chosen card; without one, nothing happens. Whether the change needs nothing
// else to keep it, as the window's writing answers.
bool set_value(AppModel& model, const std::optional<JSONValue>& value, const Field& field,
               const std::optional<std::string>& card);
bool set_items(AppModel& model, const std::vector<std::string>& texts, const Field& field,
               const std::optional<std::string>& card);
// The star the user chose on the card the source shows: that many stars, or none when the card has them
// already.
void choose_stars(CardSource& source, const Field& field, std::int64_t stars);
// The rating the keys set on the card the source shows: that many stars, none for 0.
void set_stars(CardSource& source, const Field& field, std::int64_t stars);
// What the base holds of the card now; nothing read counts as an empty card.
core_services::CardContent stored_content(const AppModel& model, const std::string& card);
// Writes back what the edition's snapshot held, as one step "discarding the changes", for every field where
// the base still held what the edition wrote (`wrote`, as the window showed the card when Cancel was asked,
// before what had arrived was taken in) once that
// was in (`arrived`, read before the typed text was committed). A field changed since elsewhere is left as
// it arrived, typed text over it taken back too, and the status says so; so is a field another device
// changes while the change is written (decided in the write's own transaction). Nothing to put back writes
// nothing.
// False, with nothing written, when an image the snapshot names is missing from the image folder, or when the
// base cannot take the change now (said on the status line: decided again at the next Cancel, not queued);
// true otherwise.
bool save_edition(AppModel& model, const CardEdition& edition, const core_services::CardContent& wrote,
                  const core_services::CardContent& arrived, const std::vector<Field>& fields);

// Puts the cards in the trash as one undoable step, off the main thread through a patient store of its own;
// then takes their rows out of the window and its choice and says how many went. A failure is only reported
// on the status line.
void trash(AppModel& model, const std::set<std::string>& cards);

// The name of the undo step of a change typed into a field.
std::string typing_name(const Field& field);

}  // namespace quillex::app::card_changes
