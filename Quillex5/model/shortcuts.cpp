/*
 * Holds one table of the commands' keys, indexed by the enumeration's value and checked when
 * compiling. `with_keys` looks up a command's first key and passes it through a process-wide
 * function that `show_keys_by` sets. Until that is set the portable form is used, and texts
 * already built do not change afterwards.
 */
#include "Quillex5/model/shortcuts.hpp"

#include <array>
#include <utility>

namespace quillex::app::shortcuts {

namespace {

// The span only points at the key arrays below, which live as long as the program.
struct Declared {
  Command command;
  std::span<const std::string_view> keys;
};

// The order within an array matters: the first key is the one `with_keys` shows, so the guide's
// help names F1 and not Ctrl+?.
constexpr std::string_view new_card_keys[] = {"Ctrl+N"};
constexpr std::string_view edit_card_keys[] = {"Ctrl+L"};
constexpr std::string_view card_pane_keys[] = {"Ctrl+Alt+I"};
constexpr std::string_view open_in_panel_keys[] = {"Ctrl+O"};
constexpr std::string_view search_keys[] = {"Ctrl+F"};
constexpr std::string_view new_window_keys[] = {"Ctrl+Alt+N"};
constexpr std::string_view add_from_web_keys[] = {"Ctrl+Shift+N"};
constexpr std::string_view settings_keys[] = {"Ctrl+,"};
constexpr std::string_view close_window_keys[] = {"Ctrl+W"};
constexpr std::string_view quit_keys[] = {"Ctrl+Q"};
// F1 first, the key a Linux desktop gives its help.
constexpr std::string_view guide_keys[] = {"F1", "Ctrl+?"};

// In the order of the enumeration, which `keys` checks at compile time.
constexpr std::array declared{
    Declared{Command::new_card, new_card_keys},
    Declared{Command::edit_card, edit_card_keys},
    Declared{Command::card_pane, card_pane_keys},
    Declared{Command::open_in_panel, open_in_panel_keys},
    Declared{Command::search, search_keys},
    Declared{Command::new_window, new_window_keys},
    Declared{Command::add_from_web, add_from_web_keys},
    Declared{Command::settings, settings_keys},
    Declared{Command::close_window, close_window_keys},
    Declared{Command::quit, quit_keys},
    Declared{Command::guide, guide_keys},
};

// `keys` indexes the table without a search, so an entry out of place would give a command another
// one's keys.
constexpr bool in_order() {
  for (std::size_t at = 0; at < declared.size(); ++at)
    if (static_cast<std::size_t>(declared[at].command) != at || declared[at].keys.empty()) return false;
  // Catches a missing last entry, which the loop cannot see: `guide` is 10, so the table must hold
  // 11. A command added after `guide` has to take its place here.
  return static_cast<std::size_t>(Command::guide) + 1 == declared.size();
}
static_assert(in_order(), "one declaration a command, in the enumeration's order, each with a key");

// A static inside the function is built on first use, so it does not depend on the order in which
// other files' globals are set up.
std::function<std::string(std::string_view)>& shown_by() {
  static std::function<std::string(std::string_view)> shown;
  return shown;
}

}  // namespace

std::span<const std::string_view> keys(Command command) {
  return declared[static_cast<std::size_t>(command)].keys;
}

std::string with_keys(std::string help, Command command) {
  // `front` needs at least one key, which `in_order` guarantees for each command.
  const std::string_view first = keys(command).front();
  const std::function<std::string(std::string_view)>& shown = shown_by();
  return std::move(help) + " (" + (shown ? shown(first) : std::string(first)) + ")";
}

void show_keys_by(std::function<std::string(std::string_view portable)> shown) {
  shown_by() = std::move(shown);
}

}  // namespace quillex::app::shortcuts
