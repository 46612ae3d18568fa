// The chosen cards: the lead card as the choice grows and shrinks, the single chosen card's content and its
// edition, the edit of several cards and the families of several chosen cards.

#include "Quillex5/model/window/chosen_cards.hpp"

#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"

namespace quillex::app {

// Keeps a window's choice of cards and the state that depends on it. A new choice goes through
// choose, which moves the lead, ends both kinds of editing and drops what was read for the former
// cards; the content of a single card then arrives through take_content. For several cards,
// summarize and read_families read in the background on cancellable tasks. Setters compare before
// they store, so that a ChosenChange is noted for a real difference.
ChosenCards::~ChosenCards() {
  // The answer of read_families writes to this object, so pending reads are cancelled before its
  // members go.
  choosing_.cancel();
  summarizing_.cancel();
}

void ChosenCards::collection_closed() {
  const NoticeHold held(notices_);
  choose({}, {});
  set_lending(std::nullopt);
  // Needed besides choose, which returns early when no card was chosen and would then leave the
  // flag on.
  set_editing(false);
  // choose leaves the values and items as they are, so they are emptied here.
  take_content({}, {});
}

std::optional<std::string> ChosenCards::shown_card() const {
  if (selected_.size() != 1) return std::nullopt;
  return *selected_.begin();
}

std::string ChosenCards::edit_title() const {
  const auto count = static_cast<std::int64_t>(selected_.size());
  if (count >= 2) return phrases::multi_edit_chosen(count);
  return phrases::text(editing_ ? "card.done" : "card.edit");
}

std::string ChosenCards::chosen_cards_phrase() const {
  const auto count = static_cast<std::int64_t>(selected_.size());
  return count < 2 ? shared_texts::open_in_panel() : phrases::multi_edit_chosen(count);
}

// Choosing the same set again returns before any reset, so a running edition and its focus survive
// it.
bool ChosenCards::choose(std::set<std::string> cards, const RowList& rows) {
  if (cards == selected_) return false;
  const NoticeHold held(notices_);
  // The former set is kept because update_lead tells added cards from kept ones by comparing the
  // two.
  const std::set<std::string> old = std::exchange(selected_, std::move(cards));
  notices_.note(ChosenChange::Cards);
  update_lead(old, rows);
  set_editing(false);
  set_focus(std::nullopt);
  if (replace_value(multi_edit_, MultiEdit{})) notices_.note(ChosenChange::MultiEdit);
  set_multi_editing(false);
  // Both reads were started for the former cards; an answer arriving later would describe a choice
  // that is gone.
  choosing_.cancel();
  summarizing_.cancel();
  if (replace_value(families_, std::nullopt)) notices_.note(ChosenChange::Families);
  bool dropped = replace_value(summary_, std::nullopt);
  // The replacement stands before the "or" so that it runs even when the summary was already
  // dropped.
  if (replace_value(common_fields_, std::nullopt) || dropped) notices_.note(ChosenChange::Summary);
  return true;
}

void ChosenCards::set_lead(std::optional<std::string> card) {
  if (replace_value(lead_, std::move(card))) notices_.note(ChosenChange::Lead);
}

// With cards added, the lead becomes the added card farthest from the old lead: lead at row 2,
// rows 3 to 5 added, distances 1, 2 and 3, so row 5 leads. With cards only removed, a lead still
// chosen stays; otherwise the nearest remaining card takes over: lead at row 5 gone, rows 2 to 4
// left, so row 4 leads.
void ChosenCards::update_lead(const std::set<std::string>& old, const RowList& rows) {
  if (selected_.size() <= 1) {
    set_lead(selected_.empty() ? std::nullopt : std::optional(*selected_.begin()));
    return;
  }
  std::unordered_map<std::string, std::int64_t> position;
  for (std::size_t i = 0; i < rows.size(); ++i) position.emplace(rows[i].id, static_cast<std::int64_t>(i));
  const auto place = [&](const std::string& card, std::int64_t absent) {
    const auto found = position.find(card);
    return found == position.end() ? absent : found->second;
  };
  // A missing lead, or one absent from the rows, counts as row 0.
  const std::int64_t lead = lead_ ? place(*lead_, 0) : 0;
  std::optional<std::string> best;
  std::int64_t best_distance = -1;
  bool added = false;
  for (const std::string& card : selected_) {
    if (old.contains(card)) continue;
    added = true;
    // An added card absent from the rows gets distance 0, so it leads only if no added card lies
    // farther away.
    const std::int64_t distance = std::llabs(place(card, lead) - lead);
    if (distance > best_distance) best = card, best_distance = distance;
  }
  if (added) {
    set_lead(best);
    return;
  }
  if (!lead_ || selected_.contains(*lead_)) return;
  for (const std::string& card : selected_) {
    const std::int64_t distance = std::llabs(place(card, 0) - lead);
    // Nothing was added on this path, so the distance is still -1 and the first card is taken
    // whatever its distance. On a tie the earlier id in the set wins.
    if (best_distance < 0 || distance < best_distance) best = card, best_distance = distance;
  }
  set_lead(best);
}

void ChosenCards::take_content(CardValues values, CardItems items) {
  bool changed = replace_value(values_, std::move(values));
  changed = replace_value(items_, std::move(items)) || changed;
  if (changed) notices_.note(ChosenChange::Content);
}

void ChosenCards::set_editing(bool editing) {
  // Asking to edit while already editing stops here, so the first snapshot is kept.
  if (!replace_value(editing_, editing)) return;
  const NoticeHold held(notices_);
  notices_.note(ChosenChange::Editing);
  const auto card = shown_card();
  // The snapshot copies the content held now, so take_content must have run for this card before.
  // With no card or several chosen, the flag is set but no edition is made.
  set_edition(editing && card ? std::optional(CardEdition{*card, values_, items_, false}) : std::nullopt);
  // Either kind of editing counts, so ending one does not report the end while the other goes on.
  context_.library->note_editing(editing_ || multi_editing_, this);
}

void ChosenCards::toggle_editing() {
  const NoticeHold held(notices_);
  set_editing(!editing_);
  set_focus(std::nullopt);
}

void ChosenCards::start_editing(const std::optional<std::string>& focus) {
  const NoticeHold held(notices_);
  set_focus(focus);
  set_editing(true);
}

void ChosenCards::set_edition(std::optional<CardEdition> edition) {
  if (replace_value(edition_, std::move(edition))) notices_.note(ChosenChange::Editing);
}

void ChosenCards::set_focus(std::optional<std::string> field) {
  if (replace_value(focus_, std::move(field))) notices_.note(ChosenChange::Focus);
}

void ChosenCards::set_tab(std::optional<CardTabChoice> tab) {
  if (replace_value(tab_, std::move(tab))) notices_.note(ChosenChange::Tab);
}

// Starts from an empty edit without a failure; called again while open, it discards the pending
// changes and stays open.
void ChosenCards::start_multi_edit() {
  if (selected_.size() < 2) return;
  const NoticeHold held(notices_);
  bool changed = replace_value(multi_edit_, MultiEdit{});
  changed = replace_value(multi_edit_failure_, std::nullopt) || changed;
  if (changed) notices_.note(ChosenChange::MultiEdit);
  set_multi_editing(true);
}

void ChosenCards::set_multi_editing(bool editing) {
  if (!replace_value(multi_editing_, editing)) return;
  notices_.note(ChosenChange::MultiEdit);
  context_.library->note_editing(editing_ || multi_editing_, this);
}

void ChosenCards::change_multi_edit(const std::function<void(MultiEdit&)>& change) {
  // The change is made on a copy so that it can be compared with the stored edit. The callback
  // must work on its argument alone, since the copy then replaces the stored edit.
  MultiEdit edit = multi_edit_;
  change(edit);
  if (replace_value(multi_edit_, std::move(edit))) notices_.note(ChosenChange::MultiEdit);
}

void ChosenCards::set_multi_edit_failure(std::optional<std::string> failure) {
  if (replace_value(multi_edit_failure_, std::move(failure))) notices_.note(ChosenChange::MultiEdit);
}

void ChosenCards::summarize(const std::string& path,
                            std::function<void(const core_services::ChosenCards&)> then) {
  summarizing_.cancel();
  const NoticeHold held(notices_);
  bool dropped = replace_value(summary_, std::nullopt);
  if (replace_value(common_fields_, std::nullopt) || dropped) notices_.note(ChosenChange::Summary);
  if (selected_.size() < 2 || path.empty()) return;
  // The cards are copied for the background work, which must not read members that the main thread
  // may change.
  const std::vector<std::string> cards(selected_.begin(), selected_.end());
  summarizing_ = new_task();
  context_.in_background<core_services::ChosenCards>(
      summarizing_, [path, cards] { return CollectionStore::chosen(path, cards); },
      [then = std::move(then)](Outcome<core_services::ChosenCards> answer) {
        // A failed read calls nothing, and the summary stays dropped. Storing an answer is left to
        // take_summary.
        if (answer) then(*answer);
      });
}

void ChosenCards::take_summary(core_services::CardsSummary summary, std::optional<std::vector<Field>> common,
                               std::vector<Family> families) {
  const NoticeHold held(notices_);
  summary_ = std::move(summary);
  common_fields_ = std::move(common);
  // The generation rises and the notice is given even for an equal summary, unlike in the setters
  // that compare first.
  ++summary_generation_;
  notices_.note(ChosenChange::Summary);
  if (replace_value(families_, std::optional(std::move(families)))) notices_.note(ChosenChange::Families);
}

void ChosenCards::set_lending(std::optional<std::set<std::string>> cards) {
  if (replace_value(lending_, std::move(cards))) notices_.note(ChosenChange::Lending);
}

void ChosenCards::read_families(const std::string& path, std::vector<Family> known) {
  choosing_.cancel();
  if (selected_.size() < 2) return;
  const std::vector<std::string> cards(selected_.begin(), selected_.end());
  choosing_ = new_task();
  context_.in_background<std::set<std::string>>(
      choosing_,
      [path, cards] {
        // The store is opened inside the background work and lives only for this read.
        CollectionStore store(path, false);
        return store.families(cards);
      },
      [this, known = std::move(known)](Outcome<std::set<std::string>> answer) {
        // A failed read leaves the families as they were.
        if (!answer) return;
        std::vector<Family> chosen;
        // Walking the known families keeps their order and leaves out ids that are not among them.
        // An empty result is stored as an empty list, distinct from none, which means not read.
        for (const Family& family : known)
          if (answer->contains(family.id)) chosen.push_back(family);
        if (replace_value(families_, std::optional(std::move(chosen)))) notices_.note(ChosenChange::Families);
      });
}

}  // namespace quillex::app
