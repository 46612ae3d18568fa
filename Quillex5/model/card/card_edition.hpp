#pragma once

// The edition of a card shown by a card source: while editing, each field writes its own change at once;
// the snapshot taken when editing began lets Done keep everything and Cancel write the snapshot back as one
// step (or put a card made just before in the trash).
//
//   if (done_enabled(source)) source.toggle_editing();   // Done
//   cancel_edition(source);                              // Cancel, Escape
//
// Main thread only.

#include <string>

#include "Quillex5/model/card/card_source.hpp"

namespace quillex::app {

// Whether Done would keep or Cancel would undo anything: another card shown, values or items that differ
// from the snapshot, typed text not yet written, or changes of the window still waiting to be written.
bool edition_changed(const CardSource& source);
bool done_enabled(const CardSource& source);
std::string done_help(const CardSource& source);
// Commits the typed text of the card, takes in what has arrived from the account (the passes the edit held
// back run first), then writes the snapshot back where the base still holds what the edition wrote, and ends
// editing; refused with the status line while the window's changes wait to be written; a new card goes to
// the trash instead.
void cancel_edition(CardSource& source);
// Carries into the snapshot what changed elsewhere between `values`/`items` (before a rereading) and what
// the source holds now.
void rebase_edition(CardSource& source, const CardValues& values, const CardItems& items);

}  // namespace quillex::app
