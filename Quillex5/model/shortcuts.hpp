#pragma once

// The keys of the window's commands, each declared once: the menus, the toolbar, the tooltips and the key
// handlers read them here, so that a key is never written in a text. Keys are in Qt's portable form
// ("Ctrl+Alt+I"); what a person reads of them ("Strg+Alt+I" in German) comes from the platform, which shows
// them as the desktop names them.
//
//   item->setShortcuts(key_sequences(shortcuts::Command::edit_card));         // ui
//   shortcuts::with_keys(phrases::text("card.editHelp"), Command::edit_card);  // "Edit the card (Ctrl+L)"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quillex::app::shortcuts {

enum class Command {
  new_card,
  edit_card,
  card_pane,
  open_in_panel,
  search,
  new_window,
  add_from_web,
  settings,
  close_window,
  quit,
  guide,
};

// The command's keys, the one a menu or a tooltip shows first; never empty.
std::span<const std::string_view> keys(Command command);

// A help text followed by the command's first key as a person reads it: "Edit the card (Ctrl+L)".
std::string with_keys(std::string help, Command command);

// How a key in the portable form is shown; the portable form itself until the platform says. Once, before
// any window.
void show_keys_by(std::function<std::string(std::string_view portable)> shown);

}  // namespace quillex::app::shortcuts
