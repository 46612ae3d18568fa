// The rules of the thumbnail grid's tiles and items.

#include "Quillex5/model/table/thumbnail_tiles.hpp"

#include <algorithm>
#include <cmath>

#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/motion.hpp"
#include "Quillex5/model/table/group_renaming.hpp"
#include "Quillex5/model/table/pane_groups.hpp"
#include "QuillexCore/values/field_limit_values.hpp"

namespace quillex::app::thumbnail_tiles {

using model::views::PaneView;

// Roles belong to fields and the table has only labels, so the two are matched by label. With
// several title labels, the leftmost matching column wins. The fallback 0 is returned even when
// there are no columns, so callers check it against the cells.
std::int64_t title_column(const AppModel& model) {
  std::set<std::string> titles;
  for (const Field& field : model.rows().source_fields())
    if (field.role == "title") titles.insert(field.label);
  const auto& labels = model.rows().row_columns().labels;
  for (std::size_t at = 0; at < labels.size(); ++at)
    if (titles.contains(labels[at])) return static_cast<std::int64_t>(at);
  return 0;
}

TileTexts tile_texts(const AppModel& model, const std::vector<std::string>& cells) {
  // None for a position the row has no cell for, so a short row gives an empty title or no detail
  // instead of reading past its end.
  const auto cell = [&](std::int64_t at) -> std::optional<std::string> {
    if (at < 0 || static_cast<std::size_t>(at) >= cells.size()) return std::nullopt;
    return std::string(core_services::TextLimits::shown(cells[static_cast<std::size_t>(at)]));
  };
  const std::int64_t title = title_column(model);
  TileTexts texts{cell(title).value_or("")};
  const auto sorted = model.rows().columns().sorted_column();
  // Sorted by the title, the detail would only repeat it, so it is left out as it is when
  // unsorted.
  if (!sorted || *sorted == title) return texts;
  texts.detail = cell(*sorted);
  if (!texts.detail) return texts;
  const auto stars = model.rows().row_columns().stars(*sorted);
  if (stars && *stars > 0)
    if (const auto rating = StarRating::of(*texts.detail, *stars)) {
      std::string line;
      for (std::int64_t star = 0; star < rating->scale; ++star) line += star < rating->value ? "★" : "☆";
      texts.detail = std::move(line);
    }
  return texts;
}

// An absent group list means that the items are the shown rows; an empty one means a grouped pane
// without groups. The other functions here tell the two cases apart by `items.groups`.
GridItems grid_items(const AppModel& model, std::size_t pane) {
  const auto& panes = model.rows().panes();
  const bool grouped = pane < panes.size() && panes[pane].grouped && panes[pane].view != PaneView::Table &&
                       !panes[pane].group.empty();
  if (!grouped) return {std::nullopt, model.rows().shown().size(), std::nullopt};
  const auto& all = model.groups().groups();
  // The groups may cover fewer panes than there are, so the position is checked and a pane beyond
  // them has no groups.
  auto groups = pane < all.size() ? all[pane] : std::vector<Grouping::Group>{};
  // Counted first, because the move in the return statement empties the list.
  const std::size_t count = groups.size();
  return {std::move(groups), count, model.groups().open_group()};
}

std::optional<std::size_t> open_index(const GridItems& items) {
  if (!items.groups || !items.open_group) return std::nullopt;
  const auto found = std::ranges::find(*items.groups, *items.open_group, &Grouping::Group::id);
  // The open group may have disappeared from the list since it was opened; it then counts as not
  // open.
  if (found == items.groups->end()) return std::nullopt;
  return static_cast<std::size_t>(found - items.groups->begin());
}

// Compares with the state of the previous call and then remembers the new one, so a second call
// for the same change answers false.
bool ItemsFollower::renewed(const AppModel& model, const GridItems& items) {
  const bool grouped = items.groups.has_value();
  const bool same =
      grouped_ == grouped && items.count == count_ &&
      (grouped ? model.groups().generation() == groups_generation_ : model.rows().shown().same_list(rows_));
  grouped_ = grouped;
  count_ = items.count;
  // The row list is kept only while rows are the items, so a grouped grid does not hold on to an
  // old one.
  rows_ = grouped ? RowList() : model.rows().shown();
  groups_generation_ = model.groups().generation();
  return !same;
}

std::vector<std::string> item_cards(const AppModel& model, const GridItems& items, std::size_t index) {
  if (items.groups)
    return index < items.groups->size() ? (*items.groups)[index].cards : std::vector<std::string>{};
  const RowList& rows = model.rows().shown();
  if (index >= rows.size()) return {};
  return {rows[index].id};
}

TileState card_state(const AppModel& model, const std::string& card) {
  return model.chosen().selected().contains(card) ? TileState::selected : TileState::plain;
}

TileState group_state(const AppModel& model, const Grouping::Group& group, std::size_t index) {
  const auto& chosen = model.chosen().selected();
  // `all_of` is true for an empty group, so without the first check a group with no cards would
  // show as selected. Full selection is tested before holding and wins over it.
  if (!group.cards.empty() &&
      std::ranges::all_of(group.cards, [&](const auto& c) { return chosen.contains(c); }))
    return TileState::selected;
  return model.groups().holding_groups().contains(static_cast<std::int64_t>(index)) ? TileState::holding
                                                                                    : TileState::plain;
}

std::set<std::size_t> selected_items(const AppModel& model, const GridItems& items) {
  std::set<std::size_t> selected;
  const auto& chosen = model.chosen().selected();
  // With nothing chosen no item can be selected, which spares the walk over all groups or rows.
  if (chosen.empty()) return selected;
  if (items.groups) {
    for (std::size_t at = 0; at < items.groups->size(); ++at)
      if (group_state(model, (*items.groups)[at], at) == TileState::selected) selected.insert(at);
    return selected;
  }
  const RowList& rows = model.rows().shown();
  for (std::size_t at = 0; at < rows.size(); ++at)
    if (chosen.contains(rows[at].id)) selected.insert(at);
  return selected;
}

std::optional<std::size_t> kept_in_view(const AppModel& model, const GridItems& items,
                                        const std::set<std::size_t>& selected) {
  std::optional<std::size_t> target;
  if (!selected.empty()) {
    // The set is ordered, so this is the selected item nearest the top.
    target = *selected.begin();
  } else if (items.groups) {
    // The lead card's group and the holding groups are those of the first pane, whichever pane shows this
    // grid.
    const auto& lead = model.chosen().lead();
    // The lead card counts only while it is still among the chosen ones.
    const auto index = lead && model.chosen().selected().contains(*lead)
                           ? pane_groups::group_index(model, *lead, 0)
                           : std::nullopt;
    if (index)
      target = static_cast<std::size_t>(*index);
    else if (const auto& holding = model.groups().holding_groups(); !holding.empty())
      target = static_cast<std::size_t>(*holding.begin());
  }
  // A position taken from the first pane's groups can lie beyond the items of this grid, and then
  // nothing is kept in view.
  if (!target || *target >= items.count) return std::nullopt;
  return target;
}

void choose_items(AppModel& model, const GridItems& items, const std::vector<std::size_t>& picked) {
  std::vector<std::size_t> order = picked;
  // Puts the picks in the order shown, whatever order they were clicked in, so the first id
  // belongs to the topmost item.
  std::ranges::sort(order);
  std::vector<std::string> ids;
  for (const std::size_t at : order)
    for (std::string& card : item_cards(model, items, at)) ids.push_back(std::move(card));
  // The open group closes when the pick contains items but not that group. An empty pick leaves it
  // open, though it still clears the chosen cards below.
  const auto open = model.groups().open_group();
  if (items.groups && open && !order.empty() && std::ranges::none_of(order, [&](std::size_t at) {
        return at < items.groups->size() && (*items.groups)[at].id == *open;
      }))
    model.groups().open(std::nullopt);
  model.set_selected_cards(std::set<std::string>(ids.begin(), ids.end()));
  // Taken from the list and not from the set, which is ordered by id and would lose the order on
  // screen.
  if (!ids.empty()) model.chosen().reveal(ids.front());
}

void perform(AppModel& model, GroupAction action, const Grouping::Group& group) {
  switch (action) {
    case GroupAction::open:
      // Opening the group that is already open does nothing; `toggle` is the action that closes
      // it.
      if (model.groups().open_group() != group.id) model.groups().open(group.id);
      break;
    case GroupAction::toggle:
      model.groups().open(model.groups().open_group() == group.id ? std::nullopt
                                                                  : std::optional<std::string>(group.id));
      break;
    case GroupAction::rename:
      // The cards without a value have no value to rename.
      if (group.id != Grouping::none) model.part<GroupRenaming>().ask(group);
      break;
    case GroupAction::make_list:
      pane_groups::make_list(model, group);
      break;
    case GroupAction::edit:
      // The multi-edit is handed no cards, so the group's cards have to be chosen before it
      // starts.
      model.set_selected_cards(std::set<std::string>(group.cards.begin(), group.cards.end()));
      model.part<CardCommands>().start_multi_edit();
      break;
  }
}

std::optional<std::size_t> gallery_index(const AppModel& model, const GridItems& items, std::size_t pane) {
  if (items.count == 0) return std::nullopt;
  const auto& chosen = model.chosen().selected();
  const auto& lead = model.chosen().lead();
  const bool lead_chosen = lead && chosen.contains(*lead);
  if (items.groups) {
    // The lead card if it is chosen, else the chosen card with the smallest id, since the set is
    // ordered by id and not by place.
    const std::optional<std::string> card = lead_chosen      ? lead
                                            : chosen.empty() ? std::nullopt
                                                             : std::optional<std::string>(*chosen.begin());
    if (!card) return 0;
    const auto index = pane_groups::group_index(model, *card, pane);
    return index ? static_cast<std::size_t>(*index) : 0;
  }
  if (chosen.empty()) return 0;
  const RowList& rows = model.rows().shown();
  // Remembers the first chosen row while looking for the lead. With rows 4 and 9 chosen and the
  // lead at 9, the answer is 9; if the lead is not among the rows shown, it is 4. Without a chosen
  // lead the search stops at 4.
  std::optional<std::size_t> first;
  for (std::size_t at = 0; at < rows.size(); ++at) {
    if (lead_chosen && rows[at].id == *lead) return at;
    if (!first && chosen.contains(rows[at].id)) {
      first = at;
      if (!lead_chosen) break;
    }
  }
  return first.value_or(0);
}

std::optional<TileTexts> gallery_caption(const AppModel& model, const GridItems& items, std::size_t index) {
  if (items.groups) {
    if (index >= items.groups->size()) return std::nullopt;
    const Grouping::Group& group = (*items.groups)[index];
    return TileTexts{group.name,
                     phrases::filled("common.cards", {{"count", std::to_string(group.cards.size())}})};
  }
  const RowList& rows = model.rows().shown();
  if (index >= rows.size()) return std::nullopt;
  const auto& cells = rows[index].cells;
  const auto title = static_cast<std::size_t>(title_column(model));
  // The detail starts as an empty string and not as none, because the loop below appends to it
  // directly.
  TileTexts caption{title < cells.size() ? cells[title] : std::string(), std::string()};
  int details = 0;
  // Empty cells and the title do not count towards the three. Cells "Atlas", "", "1998", "Paris",
  // "Red", "Oak" with the title first give "1998 · Paris · Red".
  for (std::size_t at = 0; at < cells.size() && details < 3; ++at) {
    if (at == title || cells[at].empty()) continue;
    *caption.detail += (details++ ? " · " : "") + cells[at];
  }
  return caption;
}

// A side of 150 gives an item 158 wide and 254.5 high.
Size item_size(double side) { return {side + 8, side * 1.35 + 52}; }

Size bubble_size(std::int64_t cards, double width, double scroller) {
  // With 8 cards and a width of 800, 606 / 122 is cut to 4 columns. Three rows of 4 hold all the
  // cards, so the scroller adds nothing; the cards take 2 rows, and the bubble is 683 wide and 410
  // high.
  const auto fit = static_cast<std::int64_t>(std::trunc((width - 204 + 10) / 122));
  std::int64_t columns = cards < 6 ? std::min(cards, fit) : std::min<std::int64_t>(fit, 5);
  // A narrow width can make the fit zero or negative, and no cards also give zero. One column at
  // least keeps the division for the rows valid.
  columns = std::max<std::int64_t>(columns, 1);
  if (columns * 3 >= cards) scroller = 0;
  const std::int64_t rows = std::max<std::int64_t>((cards + columns - 1) / columns, 1);
  // The height stops growing at three rows, 602; a single row would give 218 and is raised to 244.
  return {static_cast<double>(columns) * 122 + 204 - 10 + scroller + 1,
          std::max(244.0, static_cast<double>(std::min<std::int64_t>(rows, 3)) * 192 + 26)};
}

namespace {

constexpr Spring entrance_spring{0.3, 0.8};
constexpr double entrance_stagger = 18;
constexpr std::size_t entrance_last_delayed = 12;

// The settling time is worked out on the first call and kept, as it is needed for each card at
// each step of the entrance.
double entrance_settle() {
  static const double settle = entrance_spring.settle();
  return settle;
}

}  // namespace

// Each card starts 18 after the one before, up to index 12; later cards all start with that one,
// at 216, so a long list does not keep arriving one by one.
Entrance card_entrance(std::size_t index, double elapsed) {
  const double since =
      elapsed - static_cast<double>(std::min(index, entrance_last_delayed)) * entrance_stagger;
  if (since >= entrance_settle()) return {};
  const double p = entrance_spring.travelled(since);
  // A spring can travel past 1, so the first value is clamped while the others follow the
  // overshoot. At 0 they are 0, 18 and 0.9; at 0.5 they are 0.5, 9 and 0.95; at 1 they are 1, 0
  // and 1.
  return {std::clamp(p, 0.0, 1.0), 18 * (1 - p), 0.9 + 0.1 * p};
}

// The latest start plus the settling time. No card starts later than the last delayed one, so by
// then `card_entrance` gives the resting state for every index.
double entrance_length() {
  return static_cast<double>(entrance_last_delayed) * entrance_stagger + entrance_settle();
}

}  // namespace quillex::app::thumbnail_tiles
