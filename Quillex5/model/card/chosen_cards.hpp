#pragma once

// The cards a window has chosen and what follows from them: the lead card, the values of the single chosen
// card, its edition (the snapshot taken when editing began, the field to focus, the tab shown), the edit of
// several cards and the families they belong to.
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
#include "Quillex5/model/table/row_list.hpp"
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
enum class ChosenChange { Cards, Lead, Content, Editing, Focus, Tab, Families, MultiEdit, Reread, Reveal };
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
  std::optional<RevealRequest> reveal_;
  Delayed choosing_;
};

}  // namespace quillex::app
