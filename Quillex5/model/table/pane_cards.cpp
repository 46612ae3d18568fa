// What the panes' views read of their cards and groups, and what they do with them.

#include "Quillex5/model/table/pane_cards.hpp"

#include "Quillex5/model/browsing/list_members.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/table/pane_groups.hpp"

namespace quillex::app {

using namespace thumbnail_tiles;

PaneCards::Page PaneCards::page() const {
  const SourceRows& rows = model_->rows();
  // Progress needs both work under way and no card shown, so a new reading over rows already shown
  // does not replace the panes with the progress page.
  if ((rows.loading() || model_->sheets().making_collection()) && rows.shown().empty()) return Page::Progress;
  if (!model_->collection().id()) return Page::NoCollection;
  if (!rows.source()) return Page::NoSource;
  // Tested last, so the statistics only take the page when a collection is open and a source is
  // chosen; otherwise their own screens win.
  if (model_->sheets().shown(Sheet::Statistics)) return Page::Statistics;
  return Page::Panes;
}

PaneCards::Overlay PaneCards::overlay(std::size_t pane) const {
  using Kind = Overlay::Kind;
  const SourceRows& rows = model_->rows();
  // Loading is tested before the rows, so the status is returned even while rows are still shown.
  if (rows.loading()) return {Kind::reading, {}, model_->writing().status(), {}};
  if (!rows.shown().empty()) return {};
  // Tested before the kind of source: an empty list with a search running reports the search, not
  // the list's own empty message.
  if (!rows.search().empty())
    return {Kind::search,
            "magnifyingglass",
            phrases::filled("search.noResults", {{"search", rows.search()}}),
            {}};
  // Without a source both flags are false, so pane 0 gets the empty_collection overlay and any
  // other pane the stack symbol.
  const bool list = rows.source() && rows.source()->kind == SourceKind::List;
  const bool trash = rows.source() && rows.source()->kind == SourceKind::Trash;
  // With an empty family, pane 0 gets empty_collection with no symbol, while pane 1 falls through
  // to empty_source with "rectangle.stack". A list or the trash gives empty_source in either pane.
  if (pane == 0 && !list && !trash) return {Kind::empty_collection, {}, empty_title(), empty_hint()};
  return {Kind::empty_source,
          list    ? "line.3.horizontal.decrease.circle"
          : trash ? "trash"
                  : "rectangle.stack",
          empty_title(), empty_hint()};
}

GridItems PaneCards::grid_items(std::size_t pane) const { return thumbnail_tiles::grid_items(*model_, pane); }

bool PaneCards::renewed(ItemsFollower& follower, const GridItems& items) const {
  // What was seen last is kept in the caller's follower, not in this class, so a view has to hold
  // on to its follower between calls.
  return follower.renewed(*model_, items);
}

TileTexts PaneCards::tile_texts(const std::vector<std::string>& cells) const {
  return thumbnail_tiles::tile_texts(*model_, cells);
}

// The index counts within the items passed in, so it has to come from that same list and not from
// an earlier reading of the grid.
std::vector<std::string> PaneCards::item_cards(const GridItems& items, std::size_t index) const {
  return thumbnail_tiles::item_cards(*model_, items, index);
}

TileState PaneCards::card_state(const std::string& card) const {
  return thumbnail_tiles::card_state(*model_, card);
}

TileState PaneCards::group_state(const Grouping::Group& group, std::size_t index) const {
  return thumbnail_tiles::group_state(*model_, group, index);
}

std::set<std::size_t> PaneCards::selected_items(const GridItems& items) const {
  return thumbnail_tiles::selected_items(*model_, items);
}

std::optional<std::size_t> PaneCards::kept_in_view(const GridItems& items,
                                                   const std::set<std::size_t>& selected) const {
  return thumbnail_tiles::kept_in_view(*model_, items, selected);
}

std::optional<std::size_t> PaneCards::gallery_index(const GridItems& items, std::size_t pane) const {
  return thumbnail_tiles::gallery_index(*model_, items, pane);
}

std::optional<TileTexts> PaneCards::gallery_caption(const GridItems& items, std::size_t index) const {
  return thumbnail_tiles::gallery_caption(*model_, items, index);
}

std::string PaneCards::group_text(const std::string& card) const {
  return pane_groups::group_text(*model_, card);
}

std::map<std::string, std::string> PaneCards::row_titles(const std::vector<std::string>& cards) const {
  return pane_groups::row_titles(*model_, cards);
}

void PaneCards::choose(std::set<std::string> cards) { model_->set_selected_cards(std::move(cards)); }

// The picked numbers are positions in these items, which thumbnail_tiles turns into cards; pass
// the list the user picked from.
void PaneCards::choose_items(const GridItems& items, const std::vector<std::size_t>& picked) {
  thumbnail_tiles::choose_items(*model_, items, picked);
}

void PaneCards::choose_card(const std::string& card) {
  // The choice is set before the reveal, so the card is already the chosen one when the views are
  // asked to show it. choose() sets the choice without this reveal.
  model_->set_selected_cards({card});
  model_->chosen().reveal(card);
}

std::optional<std::size_t> PaneCards::choose_row(std::int64_t offset) {
  return model_->showing().choose_row(offset);
}

// The card stepped to is returned by pane_groups and dropped here; the choice and the reveal have
// already been made on the model.
void PaneCards::step_in_open_group(std::int64_t offset) { pane_groups::step_in_open_group(*model_, offset); }

void PaneCards::open_card(const std::string& card) { model_->part<CardCommands>().show_floating_card(card); }

void PaneCards::perform(GroupAction action, const Grouping::Group& group) {
  thumbnail_tiles::perform(*model_, action, group);
}

// No group id means no open group.
void PaneCards::close_group() { model_->groups().open(std::nullopt); }

bool PaneCards::delete_chosen(bool trash) { return list_members::delete_chosen_cards(*model_, trash); }

std::vector<card_actions::Section> PaneCards::card_menu(const std::set<std::string>& cards) const {
  return card_actions::actions(*model_, cards);
}

std::vector<card_actions::Section> PaneCards::group_menu(const Grouping::Group& group) const {
  return card_actions::group_actions(*model_, group);
}

}  // namespace quillex::app
