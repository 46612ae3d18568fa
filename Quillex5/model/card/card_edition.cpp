// Done, Cancel and the snapshot of a card's edition, on any card source.

#include "Quillex5/model/card/card_edition.hpp"

#include <set>

#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/card/card_window.hpp"
#include "Quillex5/model/language/phrases.hpp"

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
  if (!source.editing_card()) return phrases::text("card.editHelp");
  return edition_changed(source) ? phrases::text("card.backToReadingHelp")
                                 : phrases::text("card.nothingChangedHelp");
}

void cancel_edition(CardSource& source) {
  if (!source.editing_card()) return;
  const auto& entry = source.edition_entry();
  if (!entry || source.shown_card() != entry->card) return source.toggle_editing();
  typed_text::Fields::shared().commit(entry->card);
  CardWindow window(source);
  if (window.changes_wait()) {
    window.say_while_changes_wait(phrases::text("card.cancelWaits"));
    return;
  }
  const auto edition = source.edition_entry();
  if (!edition) return;
  if (edition->is_new) {
    source.toggle_editing();
    window.trash({edition->card});
    return;
  }
  if (window.save_edition(*edition, source.card_values(), source.card_items(), source.card_fields()))
    source.toggle_editing();
}

void rebase_edition(CardSource& source, const CardValues& values, const CardItems& items) {
  auto edition = source.edition_entry();
  if (!source.editing_card() || !edition || source.shown_card() != edition->card) return;
  carry(edition->values, values, source.card_values());
  carry(edition->items, items, source.card_items());
  source.set_edition_entry(std::move(edition));
}

}  // namespace quillex::app
