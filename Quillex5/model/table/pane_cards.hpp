#pragma once

// The cards and groups a window's panes show, as their views read and change them: the table, the thumbnail
// grid, the gallery and the open group's bubble. They read the rows, the groups, the chosen cards, the open
// collection, the status and the sheets shown; the items of a grid with their texts and states; and they
// choose, open, step through and delete cards, act on groups, and build the cards' and groups' menus.
//
//   PaneCards cards(model);
//   const auto items = cards.grid_items(0);
//   cards.choose_items(items, {0, 3});   // the cards of items 0 and 3 become the chosen ones
//
// It holds the window model, so that the views holding it keep the model while they live. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/table/card_actions.hpp"
#include "Quillex5/model/table/thumbnail_tiles.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/empty_pane.hpp"

namespace quillex::app {

class PaneCards {
 public:
  explicit PaneCards(std::shared_ptr<AppModel> model) : model_(std::move(model)) {}

  const SourceRows& rows() const { return model_->rows(); }
  const Groups& groups() const { return model_->groups(); }
  const ChosenCards& chosen() const { return model_->chosen(); }
  const OpenCollection& collection() const { return model_->collection(); }
  const Writing& writing() const { return model_->writing(); }
  const Sheets& sheets() const { return model_->sheets(); }
  const Scheduling& scheduling() const { return model_->context().scheduling; }
  // What the card area shows: the progress of a first reading or of a collection being made while no card
  // is shown, the screens of no collection and of no source, the statistics in the panes' place, or the
  // panes.
  enum class Page { Progress, NoCollection, NoSource, Panes, Statistics };
  Page page() const;
  // What an empty source says, by its kind.
  std::string empty_title() const { return empty_pane_title(*model_); }
  std::string empty_hint() const { return empty_pane_hint(*model_); }
  // What a pane shows over its cards, by the first rule that holds: nothing while it has rows to show; the
  // status while they are read; the search that found nothing; in the upper pane, the view of an empty family
  // or collection; else the source's own empty message under its symbol.
  struct Overlay {
    enum class Kind { none, reading, search, empty_collection, empty_source };
    Kind kind = Kind::none;
    // The symbol's name; empty for none.
    std::string symbol;
    std::string title;
    std::string hint;
    bool operator==(const Overlay&) const = default;
  };
  Overlay overlay(std::size_t pane) const;

  // The items of a pane's grid or gallery (thumbnail_tiles.hpp).
  thumbnail_tiles::GridItems grid_items(std::size_t pane) const;
  // Whether the items just read are another list than those `follower` saw last.
  bool renewed(thumbnail_tiles::ItemsFollower& follower, const thumbnail_tiles::GridItems& items) const;
  thumbnail_tiles::TileTexts tile_texts(const std::vector<std::string>& cells) const;
  std::vector<std::string> item_cards(const thumbnail_tiles::GridItems& items, std::size_t index) const;
  thumbnail_tiles::TileState card_state(const std::string& card) const;
  thumbnail_tiles::TileState group_state(const Grouping::Group& group, std::size_t index) const;
  std::set<std::size_t> selected_items(const thumbnail_tiles::GridItems& items) const;
  std::optional<std::size_t> kept_in_view(const thumbnail_tiles::GridItems& items,
                                          const std::set<std::size_t>& selected) const;
  std::optional<std::size_t> gallery_index(const thumbnail_tiles::GridItems& items, std::size_t pane) const;
  std::optional<thumbnail_tiles::TileTexts> gallery_caption(const thumbnail_tiles::GridItems& items,
                                                            std::size_t index) const;
  // The names of the card's texts in the grouped pane; the first cell of each card's row shown.
  std::string group_text(const std::string& card) const;
  std::map<std::string, std::string> row_titles(const std::vector<std::string>& cards) const;

  // The cards chosen in a view; the lead follows the end of the choice that moved.
  void choose(std::set<std::string> cards);
  void choose_items(const thumbnail_tiles::GridItems& items, const std::vector<std::size_t>& picked);
  // One card chosen alone, and scrolled into view by the other views.
  void choose_card(const std::string& card);
  // The card `offset` rows from the lead card becomes the only chosen one; the position of its row, or none.
  std::optional<std::size_t> choose_row(std::int64_t offset);
  // The card `offset` places from the chosen one in the open group becomes the chosen one.
  void step_in_open_group(std::int64_t offset);
  // Opens the card in the floating card panel.
  void open_card(const std::string& card);
  void perform(thumbnail_tiles::GroupAction action, const Grouping::Group& group);
  void close_group();
  // The Delete key on the chosen cards: out of the simple list shown, else the trash question (always with
  // `trash`). Whether the key was used.
  bool delete_chosen(bool trash);

  // The sections of the menu of chosen cards and of a group's menu (card_actions.hpp).
  std::vector<card_actions::Section> card_menu(const std::set<std::string>& cards) const;
  std::vector<card_actions::Section> group_menu(const Grouping::Group& group) const;

 private:
  std::shared_ptr<AppModel> model_;
};

}  // namespace quillex::app
