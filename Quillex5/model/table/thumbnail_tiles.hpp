#pragma once

// The rules of a pane's thumbnail grid, kept out of its widget: the two lines of a card's tile, the state of
// a tile (chosen, or holding a chosen card), the items of a grid grouped or not, the choice made by picking
// items, the actions on a group, the size of a tile and of the group bubble.
//
//   const auto texts = thumbnail_tiles::tile_texts(*model, row.cells);
//   thumbnail_tiles::choose_items(*model, {0, 3}, groups);   // the cards of groups 0 and 3 become chosen
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::thumbnail_tiles {

// The row column whose fields have the role "title"; 0 when none has.
std::int64_t title_column(const AppModel& model);

struct TileTexts {
  std::string title;
  // The sorted column's cell when it is another than the title's, a star column as "★★☆".
  std::optional<std::string> detail;
  bool operator==(const TileTexts&) const = default;
};
TileTexts tile_texts(const AppModel& model, const std::vector<std::string>& cells);

// What a pane's grid shows: groups when the pane shows groups (none yet before the first grouping), else the
// rows shown.
struct GridItems {
  std::optional<std::vector<Grouping::Group>> groups;
  std::size_t count = 0;
  // The open group, for a grouped grid only.
  std::optional<std::string> open_group;
};
GridItems grid_items(const AppModel& model, std::size_t pane);
// The position of the open group among the items; none without one.
std::optional<std::size_t> open_index(const GridItems& items);

// Tells a view's new list of items (other rows, other groups, the grouping switched) from a change in place.
class ItemsFollower {
 public:
  // Whether these items, just read from the model, are another list than those seen last.
  bool renewed(const AppModel& model, const GridItems& items);

 private:
  std::optional<bool> grouped_;
  std::size_t count_ = 0;
  RowList rows_;
  std::int64_t groups_generation_ = -1;
};

// The cards of item `index`: the row's card, or the group's cards; nothing for an index beyond the items.
std::vector<std::string> item_cards(const AppModel& model, const GridItems& items, std::size_t index);

enum class TileState { plain, holding, selected };
// A card tile is selected when its card is chosen; a group tile when it has cards and all are chosen, else
// holding when the first pane's groups holding a chosen card count it.
TileState card_state(const AppModel& model, const std::string& card);
TileState group_state(const AppModel& model, const Grouping::Group& group, std::size_t index);

// The items to show selected for the chosen cards.
std::set<std::size_t> selected_items(const AppModel& model, const GridItems& items);

// The item a grid keeps in view for the chosen cards: the first selected one; in a grouped grid with none
// wholly chosen, the lead card's group when the lead is chosen, else the first group holding a chosen card.
// None when nothing is chosen among the items.
std::optional<std::size_t> kept_in_view(const AppModel& model, const GridItems& items,
                                        const std::set<std::size_t>& selected);

// The user picked these items: their cards become the chosen ones and the first is revealed to the other
// pane. Picking groups without the open one closes it; picking nothing keeps it.
void choose_items(AppModel& model, const GridItems& items, const std::vector<std::size_t>& picked);

enum class GroupAction { open, toggle, rename, make_list, edit };
void perform(AppModel& model, GroupAction action, const Grouping::Group& group);

// The item a pane's gallery keeps in the middle: the lead card's (when chosen), else the first chosen one's,
// else the first; in a grouped pane the group of the lead card (or of any chosen card). None without items.
std::optional<std::size_t> gallery_index(const AppModel& model, const GridItems& items, std::size_t pane);
// The caption under the gallery's middle item: a card's title and up to three other cells joined by " · ", a
// group's name and its number of cards. None for an index beyond the items.
std::optional<TileTexts> gallery_caption(const AppModel& model, const GridItems& items, std::size_t index);

// The size of a tile of thumbnails `side` points wide, in points.
struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};
Size item_size(double side);

// The content of the group bubble for `cards` cards in `width` points: at most five columns and three rows
// in view, the rest scrolling; `scroller` is the width a scroll bar takes (0 for overlay scroll bars).
Size bubble_size(std::int64_t cards, double width, double scroller);

// How a card of the group bubble comes in when the bubble's cards change: each card 18 ms after the one
// before it (from the thirteenth on all together), rising 18 points into place while growing from 0.9 and
// fading in, on a slightly bouncing spring.
struct Entrance {
  double opacity = 1;
  double rise = 0;
  double scale = 1;
  bool operator==(const Entrance&) const = default;
};
// The card at `index`, `elapsed` milliseconds after the cards were shown.
Entrance card_entrance(std::size_t index, double elapsed);
// Milliseconds after which every card is in place.
double entrance_length();

}  // namespace quillex::app::thumbnail_tiles
