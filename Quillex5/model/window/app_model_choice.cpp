// What choosing cards spans: the chosen cards, the groups holding them, the single chosen card read with its
// family's schema, the families of several chosen cards, and the cards erased under the window.

#include <set>
#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

void AppModel::set_selected_cards(std::set<std::string> cards) {
  const auto held = hold_parts();
  if (!chosen_.choose(std::move(cards), rows_.shown())) return;
  writing_.choice_changed();
  groups_.follow_choice(chosen_.selected());
  read_chosen_card();
  read_chosen_families();
}

void AppModel::read_chosen_card() {
  const auto& store = collection_.store();
  const auto card = chosen_.shown_card();
  if (store && card) {
    const auto held = hold_parts();
    if (const auto id = attempt([&] { return store->family(*card); });
        id && *id && (!collection_.family() || collection_.family()->id != **id))
      collection_.show_family(**id);
    if (const auto content = attempt([&] { return store->content(*card); })) {
      chosen_.take_content(content->values, content->items);
      return;
    }
  }
  chosen_.take_content({}, {});
}

void AppModel::leave_erased_cards() {
  erased_check_.cancel();
  if (!collection_.id() || chosen_.selected().empty()) return;
  const std::string path = context_.collection_file(*collection_.id());
  const std::vector<std::string> cards(chosen_.selected().begin(), chosen_.selected().end());
  // Off the main thread: a whole collection may be chosen.
  erased_check_ = new_task();
  context_.in_background<std::set<std::string>>(
      erased_check_,
      [path, cards] {
        CollectionStore store(path, false);
        std::set<std::string> erased;
        for (const std::string& card : cards)
          if (!store.family(card)) erased.insert(card);
        return erased;
      },
      [this](Outcome<std::set<std::string>> erased) {
        // While changes wait to be written the base is behind the window: a card just made may not be there
        // yet. A base that could not be read leaves the choice as it is.
        if (!erased || erased->empty() || !writing_.unsaved().empty()) return;
        const auto& edition = chosen_.edition();
        const bool edited = chosen_.editing() && edition && erased->contains(edition->card);
        std::set<std::string> kept = chosen_.selected();
        for (const std::string& card : *erased) kept.erase(card);
        if (kept.size() != chosen_.selected().size()) set_selected_cards(std::move(kept));
        // The edition ends with its card; what the user typed since has no card to go to.
        if (edited) writing_.set_status(phrases::text("card.erasedElsewhere"));
      });
}

void AppModel::read_chosen_families() {
  if (!collection_.id()) return;
  chosen_.read_families(context_.collection_file(*collection_.id()), collection_.families());
}

}  // namespace quillex::app
