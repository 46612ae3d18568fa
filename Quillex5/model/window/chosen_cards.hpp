#pragma once

// The cards a window has chosen and what follows from them: the lead card, the values of the single chosen
// card, its edition (the snapshot taken when editing began, the field to focus, the tab shown), the edit of
// several cards with the summary of what they hold, the families they belong to, and the cards being lent.
//
//   model.set_selected_cards({"c1"});            // the window reads the card into this part
//   model.chosen().start_editing("title-field");
//   if (model.chosen().editing()) ...
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/window/row_list.hpp"
#include "Quillex5/model/window/window_context.hpp"
#include "Quillex5/model/window/window_part.hpp"
#include "Quillex5/model/window/window_values.hpp"

namespace quillex::app {

using CardValues = std::map<std::string, JSONValue>;
using CardItems = std::map<std::string, std::vector<std::string>>;

// The snapshot of the single chosen card taken when its edition began.
struct CardEdition {
  std::string card;
  CardValues values;
  CardItems items;
  bool is_new = false;
  bool operator==(const CardEdition&) const = default;
};

// The tab chosen on a card's page: a tab index of the card's layout, for that card only.
struct CardTabChoice {
  std::string card;
  std::int64_t tab = 0;
  bool operator==(const CardTabChoice&) const = default;
};

// A card the views scroll into view; a higher count asks again for the same card.
struct RevealRequest {
  std::string card;
  std::int64_t count = 0;
  bool operator==(const RevealRequest&) const = default;
};

// `Reread`: the card was read anew (a write, an undo, a sync), and the views of its reading rebuild.
// `Summary`: what several chosen cards hold was read anew (or dropped), and the editor's rows are made anew.
enum class ChosenChange {
  Cards,
  Lead,
  Content,
  Editing,
  Focus,
  Tab,
  Families,
  MultiEdit,
  Summary,
  Lending,
  Reread,
  Reveal
};
using ChosenChanges = Changes<ChosenChange>;

class ChosenCards final : public NoticedPart<ChosenChange> {
 public:
  explicit ChosenCards(const WindowContext& context) : context_(context) {}
  ~ChosenCards() override;

  void collection_closed() override;

  const std::set<std::string>& selected() const { return selected_; }
  const std::optional<std::string>& lead() const { return lead_; }
  // The single chosen card; none for none or several.
  std::optional<std::string> shown_card() const;
  const CardValues& values() const { return values_; }
  const CardItems& items() const { return items_; }
  bool editing() const { return editing_; }
  const std::optional<CardEdition>& edition() const { return edition_; }
  const std::optional<std::string>& focus() const { return focus_; }
  const std::optional<CardTabChoice>& tab() const { return tab_; }
  // The families of several chosen cards, once read.
  const std::optional<std::vector<Family>>& families() const { return families_; }
  bool multi_editing() const { return multi_editing_; }
  const MultiEdit& multi_edit() const { return multi_edit_; }
  const std::optional<std::string>& multi_edit_failure() const { return multi_edit_failure_; }
  // What the chosen cards hold, counted; none while it is read or when it could not be.
  const std::optional<core_services::CardsSummary>& summary() const { return summary_; }
  // The fields by which cards of several families are edited together; none for cards of one family.
  const std::optional<std::vector<Field>>& common_fields() const { return common_fields_; }
  std::int64_t summary_generation() const { return summary_generation_; }
  // The cards the lend sheet lends; none while it is not shown.
  const std::optional<std::set<std::string>>& lending() const { return lending_; }
  const std::optional<RevealRequest>& reveal_request() const { return reveal_; }
  // Asks the views to scroll the card into view, again when it is the card asked for last.
  void reveal(const std::string& card) {
    reveal_ = RevealRequest{card, reveal_ ? reveal_->count + 1 : 1};
    notices_.note(ChosenChange::Reveal);
  }
  // The title of the card command: the edit of several cards, else Edit or Done.
  std::string edit_title() const;
  std::string chosen_cards_phrase() const;

  // Chooses the cards: the lead follows the end of the choice that moved, by the positions of `rows`; the
  // edition, the focus and the edit of several cards end. False, changing nothing, for the same cards.
  bool choose(std::set<std::string> cards, const RowList& rows);
  void set_lead(std::optional<std::string> card);
  // What the single chosen card holds; nothing for none.
  void take_content(CardValues values, CardItems items);
  // Starting an edition takes the snapshot of the card shown.
  void set_editing(bool editing);
  void toggle_editing();
  void start_editing(const std::optional<std::string>& focus);
  void set_edition(std::optional<CardEdition> edition);
  void set_focus(std::optional<std::string> field);
  void set_tab(std::optional<CardTabChoice> tab);
  void start_multi_edit();
  void set_multi_editing(bool editing);
  // The rows of the editor change the pending edit in place; the views are told when it changed.
  void change_multi_edit(const std::function<void(MultiEdit&)>& change);
  void set_multi_edit_failure(std::optional<std::string> failure);
  // Drops the summary; then reads it in the background through a store of its own on `path` (none without
  // a path), for two chosen cards or more. `then` gets the answer on the main thread unless a newer choice or
  // read came.
  void summarize(const std::string& path, std::function<void(const core_services::ChosenCards&)> then);
  void take_summary(core_services::CardsSummary summary, std::optional<std::vector<Field>> common,
                    std::vector<Family> families);
  void set_lending(std::optional<std::set<std::string>> cards);
  // Reads in the background, through a store of its own on `path`, which of `known` the chosen cards belong
  // to; a newer choice drops the answer.
  void read_families(const std::string& path, std::vector<Family> known);
  // The card was read anew.
  void reread() { notices_.note(ChosenChange::Reread); }

 private:
  void update_lead(const std::set<std::string>& old, const RowList& rows);

  const WindowContext& context_;
  std::set<std::string> selected_;
  std::optional<std::string> lead_;
  CardValues values_;
  CardItems items_;
  bool editing_ = false;
  std::optional<CardEdition> edition_;
  std::optional<std::string> focus_;
  std::optional<CardTabChoice> tab_;
  std::optional<std::vector<Family>> families_;
  bool multi_editing_ = false;
  MultiEdit multi_edit_;
  std::optional<std::string> multi_edit_failure_;
  std::optional<core_services::CardsSummary> summary_;
  std::optional<std::vector<Field>> common_fields_;
  std::int64_t summary_generation_ = 0;
  std::optional<std::set<std::string>> lending_;
  std::optional<RevealRequest> reveal_;
  Delayed choosing_;
  Delayed summarizing_;
};

}  // namespace quillex::app
