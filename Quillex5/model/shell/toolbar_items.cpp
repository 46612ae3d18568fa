// The toolbar's and the status bar's items of a collection window.

#include "Quillex5/model/shell/toolbar_items.hpp"

#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_rows.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/shortcuts.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"

namespace quillex::app::toolbar_items {
namespace {

bool statistics_shown(const AppModel& model) { return model.sheets().shown(Sheet::Statistics); }

// A source whose cards the card area shows, not the erased fields in its place.
bool cards_shown(const AppModel& model) {
  // The other functions rely on this test before they read the source.
  return model.rows().source().has_value() && !model.rows().shows_erased_fields();
}

bool several_chosen(const AppModel& model) { return model.chosen().selected().size() >= 2; }

}  // namespace

bool shows_card_pane(const AppModel& model) {
  // The card is hidden only when the setting equals false, the same test as in `card_pane_switch`,
  // so the pane and its switch agree.
  return cards_shown(model) && model.rows().view_settings().card_shown != false && !statistics_shown(model);
}

Groups groups(const AppModel& model) {
  const bool cards = cards_shown(model);
  // `cards` stands first in `empty_trash` because it proves there is a source before the source is
  // dereferenced. `card_pane` does not depend on the pane being shown, unlike `edit`, so the
  // switch remains to bring a hidden pane back.
  return {
      .cards = cards,
      .empty_trash = cards && model.rows().source()->kind == SourceKind::Trash,
      .edit = shows_card_pane(model),
      .card_pane = cards && !statistics_shown(model),
      .news = cards,
  };
}

std::string new_card_title(const AppModel& model) {
  // The ellipsis tells that a choice of family follows; with one family or none the title stands
  // alone.
  return shared_texts::new_card() + (card_rows::new_card_families(model).size() >= 2 ? "\u2026" : "");
}

Item edit_button(AppModel& model) {
  const bool editing = model.chosen().editing();
  // The checkmark, for ending an edition, needs a single card being edited; with several chosen
  // the pencil stays. The help is left empty here and filled by one of the branches below.
  Item item{phrases::without_access_key(model.chosen().edit_title()),
            !several_chosen(model) && editing ? "checkmark" : "pencil", "",
            model.part<CardCommands>().can_toggle_editing()};
  // Several chosen cards come before the editing state: their title, which speaks of the whole
  // choice, then serves as the help too.
  if (several_chosen(model))
    item.help = shortcuts::with_keys(item.title, shortcuts::Command::edit_card);
  else if (editing && !item.enabled)
    // The card being edited has no change yet: the button cannot end its edition.
    item.help = phrases::text("card.nothingChangedHelp");
  else
    item.help = shared_texts::edit_help(editing);
  return item;
}

Item card_pane_switch(const AppModel& model) {
  // Title and help name what a press will do, not the present state: a hidden card gives
  // "card.show".
  const bool hidden = model.rows().view_settings().card_shown == false;
  return {phrases::without_access_key(phrases::text(hidden ? "card.show" : "card.hide")), "sidebar.trailing",
          shortcuts::with_keys(phrases::text(hidden ? "card.showHelp" : "card.hideHelp"),
                               shortcuts::Command::card_pane),
          true};
}

Item open_in_panel(AppModel& model) {
  // The phrase follows the number of chosen cards. For two or more it is also the help, while a
  // single card has a help text of its own.
  const std::string title = phrases::without_access_key(model.chosen().chosen_cards_phrase());
  return {title, "macwindow.on.rectangle",
          shortcuts::with_keys(several_chosen(model) ? title : phrases::text("card.openInPanelHelp"),
                               shortcuts::Command::open_in_panel),
          model.part<CardCommands>().can_edit()};
}

std::optional<Item> split_button(const AppModel& model) {
  if (!model.rows().source() || statistics_shown(model)) return std::nullopt;
  // Two or more panes count as split, which fills the symbol and changes the help. The title stays
  // empty, so the button is told by its symbol and help alone.
  const bool split = model.rows().panes().size() >= 2;
  return Item{"", split ? "rectangle.split.1x2.fill" : "rectangle.split.1x2",
              phrases::without_access_key(shared_texts::split(split)), true};
}

std::string second_status(const AppModel& model) {
  if (!statistics_shown(model)) return model.groups().status();
  // The statistics part can be absent even while its sheet is shown; the text is then empty.
  const auto* statistics = model.made_part<SourceStatistics>();
  return statistics ? statistics->status() : std::string();
}

bool shows_status_bar(const AppModel& model) {
  // The erased fields are tested first and rule the bar out whatever the source or the status
  // says. Without a source, a writing status that is not empty is enough to show it.
  return !model.rows().shows_erased_fields() &&
         (model.rows().source().has_value() || !model.writing().status().empty());
}

}  // namespace quillex::app::toolbar_items
