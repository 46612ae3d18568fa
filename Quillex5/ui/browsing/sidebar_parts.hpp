#pragma once

// What the sidebar's views show and act on, handed to them by the window: the open collection and its lists,
// the rows' source and the sidebar's choice, the window's sheets, the writing of lists and folders, the
// family's rename, the collection's appearance, the layout builder they open and whose erased fields they
// list, the card commands of the rows, the sidebar's own commands and the list editor's, and the window's
// exchange screens, when it has them.

#include "Quillex5/model/browsing/family_renaming.hpp"
#include "Quillex5/model/browsing/list_editing.hpp"
#include "Quillex5/model/browsing/sidebar_asks.hpp"
#include "Quillex5/model/browsing/sidebar_commands.hpp"
#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/illustrations/window_appearance.hpp"
#include "Quillex5/ui/exchange_commands.hpp"

namespace quillex::app {

struct SidebarParts {
  const OpenCollection& collection;
  const SourceRows& rows;
  Sheets& sheets;
  ListWriting& lists;
  FamilyRenaming& renaming;
  WindowAppearance& appearance;
  Builder& builder;
  SidebarAsks& asks;
  SidebarCommands commands;
  ListEditing editing;
  ExchangeCommands* exchange = nullptr;
};

}  // namespace quillex::app
