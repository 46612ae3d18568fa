#pragma once

// What the toolbar and the status bar of a collection window show, worked out from its model: which groups
// of items stand, the titles, symbols, help texts and enabled states of the items, and the status bar's
// split button and second text. The widgets only draw these and call the model.

#include <string>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::toolbar_items {

// The card pane is shown: a source is chosen, its view settings do not hide the card and neither the
// statistics nor the erased fields are shown.
bool shows_card_pane(const AppModel& model);

// The groups of the toolbar, in order; a group that does not stand contributes nothing. Where the erased
// fields stand in the card area's place, none of them stands.
struct Groups {
  // The new-card item, the empty-trash item (the trash shown) and the search field.
  bool cards = false;
  bool empty_trash = false;
  // The edit button, while the card pane is shown.
  bool edit = false;
  // The card pane switch and the open-in-panel button.
  bool card_pane = false;
  // The news button.
  bool news = false;
  bool operator==(const Groups&) const = default;
};
Groups groups(const AppModel& model);

// The New card button's menu item, with its access key and "…" when two or more families could take it.
std::string new_card_title(const AppModel& model);

struct Item {
  std::string title;
  std::string symbol;
  std::string help;
  bool enabled = true;
  bool operator==(const Item&) const = default;
};
Item edit_button(AppModel& model);
Item card_pane_switch(const AppModel& model);
Item open_in_panel(AppModel& model);
// Absent (no title) when no source is shown or while the statistics are.
std::optional<Item> split_button(const AppModel& model);
// The status bar's right-hand text: the statistics' while they are shown, else the grouping's.
std::string second_status(const AppModel& model);
// The status bar stands under the card area while a source is chosen or the status says something, but
// never under the erased fields.
bool shows_status_bar(const AppModel& model);

}  // namespace quillex::app::toolbar_items
