// What choosing cards spans: the chosen cards, the groups holding them, the single chosen card read with its
// family's schema, the families of several chosen cards, and the card commands that depend on the window.

#include <set>
#include <utility>

#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

void AppModel::set_selected_cards(std::set<std::string> cards) {
  const auto held = hold_parts();
  if (!chosen_.choose(std::move(cards), rows_.shown())) return;
  groups_.follow_choice(chosen_.selected());
  read_chosen_card();
  read_chosen_families();
  // The panel stands in for a hidden card pane: it follows the choice.
  if (floating_card_ && sheets_.shown(Sheet::FloatingPanel) &&
      rows_.view_settings().card_shown == std::optional<bool>(false))
    floating_card_->follow(chosen_.selected());
}

FloatingCard& AppModel::make_floating_card() {
  if (!floating_card_) floating_card_ = FloatingCard::make(shared_from_this());
  return *floating_card_;
}

void AppModel::show_floating_card(const std::string& card) {
  FloatingCard& floating = make_floating_card();
  if (floating.shown_card() != card || !sheets_.shown(Sheet::FloatingPanel)) floating.show(card);
  sheets_.show(Sheet::FloatingPanel, true);
}

bool AppModel::can_open_chosen() const {
  return !chosen_.selected().empty() && !sheets_.shown(Sheet::Building);
}

void AppModel::open_chosen() {
  if (!can_open_chosen()) return;
  if (chosen_.selected().size() >= 2)
    start_multi_edit();
  else
    show_floating_card(*chosen_.selected().begin());
}

void AppModel::reload_floating_card(const std::optional<std::string>& card) {
  if (floating_card_ && (!card || floating_card_->shown_card() == card)) floating_card_->reload(false);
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
  const std::string path = collection_file(*collection_.id());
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
        std::set<std::string> kept = chosen_.selected();
        for (const std::string& card : *erased) kept.erase(card);
        if (kept.size() != chosen_.selected().size()) set_selected_cards(std::move(kept));
      });
}

void AppModel::read_chosen_families() {
  if (!collection_.id()) return;
  chosen_.read_families(collection_file(*collection_.id()), collection_.families());
}

void AppModel::start_multi_edit() {
  if (sheets_.shown(Sheet::Building) || chosen_.selected().size() < 2) return;
  const auto held = hold_parts();
  chosen_.start_multi_edit();
  summarize_chosen();
}

bool AppModel::panel_is_edit_target() const {
  return floating_card_ && floating_card_->shown_card() && sheets_.shown(Sheet::FloatingPanel) &&
         rows_.view_settings().card_shown == std::optional<bool>(false) && !floating_card_->selection_count();
}

bool AppModel::can_toggle_editing() const {
  if (panel_is_edit_target()) return !sheets_.shown(Sheet::Building);
  const std::size_t count = chosen_.selected().size();
  const bool building = sheets_.shown(Sheet::Building);
  if (count >= 2) return !building;
  if (count == 0 || building) return false;
  const bool pane_shown = rows_.view_settings().card_shown != std::optional<bool>(false) &&
                          !sheets_.shown(Sheet::Statistics) && !rows_.shows_erased_fields() &&
                          rows_.source().has_value();
  if (!pane_shown) return false;
  if (!chosen_.editing()) return true;
  const auto& entry = chosen_.edition();
  return !entry || entry->card != chosen_.shown_card() || entry->values != chosen_.values() ||
         entry->items != chosen_.items() || typed_text::Fields::shared().differs(entry->card) ||
         !writing_.unsaved().empty();
}

void AppModel::edit_command() {
  // The panel's first width is compact.
  if (panel_is_edit_target()) {
    if (floating_card_->editing_card())
      floating_card_->toggle_editing();
    else
      floating_card_->start_editing_first_field(true);
    return;
  }
  if (chosen_.selected().size() >= 2)
    start_multi_edit();
  else
    chosen_.toggle_editing();
}

bool AppModel::can_edit() const { return !sheets_.shown(Sheet::Building) && !chosen_.selected().empty(); }

}  // namespace quillex::app
