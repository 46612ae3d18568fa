// Done, Cancel and the snapshot of a card's edition, on any card source.

#include "Quillex5/model/card/card_edition.hpp"

#include <set>

#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/card/card_window.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"

namespace quillex::app {
namespace {

// The snapshot's entry of every key where the earlier and the current maps differ becomes the current one.
template <class Map>
void carry(Map& snapshot, const Map& earlier, const Map& current) {
  std::set<std::string> keys;
  for (const auto& [key, value] : earlier) keys.insert(key);
  for (const auto& [key, value] : current) keys.insert(key);
  for (const std::string& key : keys) {
    const auto before = earlier.find(key);
    const auto now = current.find(key);
    const bool same = (before == earlier.end()) == (now == current.end()) &&
                      (before == earlier.end() || before->second == now->second);
    if (same) continue;
    if (now == current.end())
      snapshot.erase(key);
    else
      snapshot.insert_or_assign(key, now->second);
  }
}

}  // namespace

bool edition_changed(const CardSource& source) {
  const auto& edition = source.edition_entry();
  if (!source.editing_card() || !edition) return false;
  if (source.shown_card() != edition->card) return true;
  if (source.card_values() != edition->values || source.card_items() != edition->items) return true;
  if (typed_text::Fields::shared().differs(edition->card)) return true;
  return CardWindow(source).changes_wait();
}

bool done_enabled(const CardSource& source) { return !source.editing_card() || edition_changed(source); }

std::string done_help(const CardSource& source) {
  if (!edition_changed(source) && source.editing_card()) return phrases::text("card.nothingChangedHelp");
  return shared_texts::edit_help(source.editing_card());
}

void cancel_edition(CardSource& source) {
  if (!source.editing_card()) return;
  const auto& entry = source.edition_entry();
  if (!entry || source.shown_card() != entry->card) return source.toggle_editing();
  CardWindow window(source);
  if (!entry->is_new) {
    // Nothing is written before what has arrived is taken in, typed text included: written first, it would
    // come after a change another device made meanwhile, and take it back. What the edition wrote is what
    // the window shows of the card, not the base now, which may hold a change the window has not read yet;
    // the snapshot goes back only where the base still holds that.
    window.take_in_arrived([again = source.later(),
                            wrote = core_services::CardContent{source.card_values(), source.card_items()},
                            snapshot = *entry] {
      CardSource* found = again();
      if (!found || !found->editing_card() || !found->edition_entry() || found->shown_card() != snapshot.card)
        return;
      CardWindow later(*found);
      const core_services::CardContent arrived = later.stored_content(snapshot.card);
      typed_text::Fields::shared().commit(snapshot.card);
      if (later.changes_wait()) {
        later.say_while_changes_wait(phrases::text("card.cancelWaits"));
        return;
      }
      if (later.save_edition(snapshot, wrote, arrived, found->card_fields())) found->toggle_editing();
    });
    return;
  }
  const std::string card = entry->card;
  typed_text::Fields::shared().commit(card);
  if (window.changes_wait()) {
    window.say_while_changes_wait(phrases::text("card.cancelWaits"));
    return;
  }
  source.toggle_editing();
  window.trash({card});
}

void rebase_edition(CardSource& source, const CardValues& values, const CardItems& items) {
  auto edition = source.edition_entry();
  if (!source.editing_card() || !edition || source.shown_card() != edition->card) return;
  carry(edition->values, values, source.card_values());
  carry(edition->items, items, source.card_items());
  source.set_edition_entry(std::move(edition));
}

}  // namespace quillex::app
