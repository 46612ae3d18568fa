#pragma once

// The entries of the menus on chosen cards and on a group tile, decided once as plain values for the table,
// the grid and the gallery, and built afresh each time a menu opens. A menu is a list of sections, shown
// separated; a section left empty is never part of it.
//
//   for (const auto& section : card_actions::actions(model, model->chosen().selected())) ...
//
// Each handler holds the window model weakly and a copy of the cards or group it was built for. Main
// thread only.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::card_actions {

struct CardAction {
  std::string title;
  bool enabled = true;
  // Only the entry that moves cards to the trash.
  bool destructive = false;
  // A submenu's entries; an entry with children has no handler.
  std::vector<CardAction> children;
  std::function<void()> handler;
};
using Section = std::vector<CardAction>;

// For chosen cards: opening one in a panel and customising its family, or editing several together; then
// in the trash only "Put back"; elsewhere the lists, the loans and the trash. No cards, no sections.
std::vector<Section> actions(AppModel& model, const std::set<std::string>& cards);
// For a group shown as one tile: open or close it; rename it and make a list of it (off for the cards
// without value); edit its cards together when it has two or more.
std::vector<Section> group_actions(AppModel& model, const Grouping::Group& group);

}  // namespace quillex::app::card_actions
