// The chosen cards and what follows from them: the lead card, the values of the single chosen card, its
// edition, the edit of several cards, the families of several chosen cards, and the card commands.

#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/app_model_background.hpp"

namespace quillex::app {

// The same set again changes nothing, so an edit under way goes on. A real change ends both kinds
// of editing.
void AppModel::set_selected_cards(std::set<std::string> cards) {
  const std::set<std::string> old = selected_cards_();
  if (!selected_cards_.set(std::move(cards))) return;
  update_lead_card(old);
  update_holding_groups();
  // Editing ends before the new card is read, so the edition of the old card is dropped before the
  // values are replaced.
  set_editing_card(false);
  edit_focus.set(std::nullopt);
  read_chosen_card();
  multi_edit.set(MultiEdit{});
  set_multi_editing(false);
  read_chosen_families();
}

// Picks the card that leads a choice of several. If cards were added, it is the added one farthest
// from the former lead: with the lead on row 2 and rows 3 to 6 added, row 6 leads. If cards were
// only taken away, a lead still chosen stays, and otherwise the nearest remaining card takes over:
// lead row 5 gone, rows 2 and 6 left, row 6 leads.
void AppModel::update_lead_card(const std::set<std::string>& old) {
  const auto& chosen = selected_cards_();
  if (chosen.size() <= 1) {
    lead_card.set(chosen.empty() ? std::nullopt : std::optional(*chosen.begin()));
    return;
  }
  std::unordered_map<std::string, std::int64_t> position;
  for (std::size_t i = 0; i < rows_().size(); ++i)
    position.emplace(rows_()[i].id, static_cast<std::int64_t>(i));
  const auto place = [&](const std::string& card, std::int64_t absent) {
    const auto found = position.find(card);
    return found == position.end() ? absent : found->second;
  };
  // Without a lead, or with one that is not among the rows, distances are measured from row 0.
  const std::int64_t lead = lead_card() ? place(*lead_card(), 0) : 0;
  std::optional<std::string> best;
  std::int64_t best_distance = -1;
  bool added = false;
  for (const std::string& card : chosen) {
    if (old.contains(card)) continue;
    added = true;
    // An added card that is not among the rows counts as distance 0, so it leads only if no added
    // card lies farther away. Starting from -1 lets a distance of 0 be taken.
    const std::int64_t distance = std::llabs(place(card, lead) - lead);
    if (distance > best_distance) best = card, best_distance = distance;
  }
  if (added) {
    lead_card.set(best);
    return;
  }
  if (!lead_card() || chosen.contains(*lead_card())) return;
  for (const std::string& card : chosen) {
    const std::int64_t distance = std::llabs(place(card, 0) - lead);
    if (best_distance < 0 || distance < best_distance) best = card, best_distance = distance;
  }
  lead_card.set(best);
}

std::optional<std::string> AppModel::shown_card() const {
  if (selected_cards_().size() != 1) return std::nullopt;
  return *selected_cards_().begin();
}

void AppModel::read_chosen_card() {
  const auto opened = store();
  const auto card = shown_card();
  if (opened && card) {
    // The card's family is shown before its values are set, so that the values meet their own
    // family's fields. The two checks tell a failed read from a card for which the store has no
    // family.
    if (const auto id = attempt([&] { return opened->family(*card); });
        id && *id && (!family() || family()->id != **id))
      show_family(**id);
    if (const auto content = attempt([&] { return opened->content(*card); })) {
      card_values.set(content->values);
      card_items.set(content->items);
      return;
    }
  }
  // Reached with no single card, no store or a failed read; clearing keeps the previous card's
  // values from standing under the new choice.
  card_values.set({});
  card_items.set({});
}

// The earlier task is cancelled and its answer cleared at once, so the families of a former choice
// do not linger. They stay unset until the answer comes, and also if the read fails.
void AppModel::read_chosen_families() {
  choosing_.cancel();
  chosen_families.set(std::nullopt);
  if (selected_cards_().size() < 2 || !open_collection_id()) return;
  const std::string path = collection_file(*open_collection_id());
  const std::vector<std::string> cards(selected_cards_().begin(), selected_cards_().end());
  choosing_ = new_task();
  in_background<std::set<std::string>>(
      choosing_,
      [path, cards] {
        // The task opens its own store from a copied path and copied ids, and so touches nothing
        // of the model off the main thread.
        CollectionStore store(path, false);
        return store.families(cards);
      },
      [](AppModel& model, Outcome<std::set<std::string>> answer) {
        if (!answer) return;
        std::vector<Family> chosen;
        // Going through the model's families keeps their order and leaves out ids the model does
        // not have.
        for (const Family& family : model.families())
          if (answer->contains(family.id)) chosen.push_back(family);
        model.chosen_families.set(std::move(chosen));
      });
}

void AppModel::start_multi_edit() {
  if (selected_cards_().size() < 2 || building()) return;
  multi_edit.set(MultiEdit{});
  multi_edit_failure.set(std::nullopt);
  set_multi_editing(true);
}

// The edition holds the values as they were when editing began, for can_toggle_editing to compare
// with. Asking again for the state already set returns early and so keeps that first copy.
void AppModel::set_editing_card(bool editing) {
  if (!editing_card_.set(editing)) return;
  const auto card = shown_card();
  if (editing && card)
    edition_entry.set(CardEdition{*card, card_values(), card_items(), false});
  else
    edition_entry.set(std::nullopt);
  // Both flags are reported together, so ending one kind of editing does not hide that the other
  // goes on.
  library_->note_editing(editing_card_() || multi_editing_(), this);
}

void AppModel::set_multi_editing(bool editing) {
  if (!multi_editing_.set(editing)) return;
  library_->note_editing(editing_card_() || multi_editing_(), this);
}

void AppModel::toggle_editing() {
  set_editing_card(!editing_card_());
  edit_focus.set(std::nullopt);
}

void AppModel::start_editing(const std::optional<std::string>& focus) {
  edit_focus.set(focus);
  set_editing_card(true);
}

std::string AppModel::edit_title() const {
  const auto count = static_cast<std::int64_t>(selected_cards_().size());
  if (count >= 2) return phrases::multi_edit_chosen(count);
  return editing_card_() ? shared_texts::done() : phrases::text("card.edit");
}

// Starting needs a single card in a visible pane, where an unset card_shown counts as visible.
// Several cards need no pane.
bool AppModel::can_toggle_editing() const {
  const std::size_t count = selected_cards_().size();
  if (count >= 2) return !building();
  if (count == 0 || building()) return false;
  const bool pane_shown = view_settings_().card_shown != std::optional<bool>(false) && !shows_statistics() &&
                          !shows_erased_fields() && source().has_value();
  if (!pane_shown) return false;
  if (!editing_card_()) return true;
  const auto& entry = edition_entry();
  // Ending is offered once something differs from the edition: a stored value, an item, text typed
  // but not committed, or a change still waiting to be written. With no edition for this card it
  // is offered too.
  return !entry || entry->card != shown_card() || entry->values != card_values() ||
         entry->items != card_items() || typed_text::Fields::shared().differs(entry->card) ||
         !unsaved_.empty();
}

void AppModel::edit_command() {
  if (selected_cards_().size() >= 2)
    start_multi_edit();
  else
    toggle_editing();
}

std::string AppModel::chosen_cards_phrase() const {
  const auto count = static_cast<std::int64_t>(selected_cards_().size());
  return count < 2 ? shared_texts::open_in_panel() : phrases::multi_edit_chosen(count);
}

bool AppModel::can_edit() const { return !building() && !selected_cards_().empty(); }

// Moves from the lead card and leaves just the target chosen, even if several cards were. The
// target stops at the ends: from row 8 of ten, an offset of 5 gives row 9. Gives nothing when
// there is no lead or it is not among the rows.
std::optional<std::size_t> AppModel::choose_row(std::int64_t offset) {
  if (!lead_card()) return std::nullopt;
  const auto& shown = rows_();
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < shown.size() && !at; ++i)
    if (shown[i].id == *lead_card()) at = i;
  if (!at) return std::nullopt;
  const auto last = static_cast<std::int64_t>(shown.size()) - 1;
  const auto target =
      static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(*at) + offset, 0, last));
  set_selected_cards({shown[target].id});
  return target;
}

}  // namespace quillex::app
