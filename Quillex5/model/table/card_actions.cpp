/*
 * Builds the menus for chosen cards and for a group tile as plain sections of entries. Small
 * helpers each make one section, and the two public functions put them in order and leave out what
 * does not apply. Titles and enabled states are settled while building; the work waits in handlers
 * that reach the model through a weak hold and do nothing once it is gone.
 */
#include "Quillex5/model/table/card_actions.hpp"

#include <cstdint>

#include "Quillex5/model/browsing/list_members.hpp"
#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/loans.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/table/thumbnail_tiles.hpp"

namespace quillex::app::card_actions {
namespace {

// A handler that runs `work` on the window model while it lives: menus outlive nothing, but a chosen entry
// runs after its menu closed.
std::function<void()> on_model(AppModel& model, std::function<void(AppModel&)> work) {
  // The weak hold keeps a menu entry from prolonging the model's life; the lock keeps the model
  // alive while the work runs.
  return [weak = model.weak_from_this(), work = std::move(work)] {
    if (const auto held = weak.lock()) work(*held);
  };
}

// One card can be opened in a panel, two or more are edited together. The set must not be empty,
// because the single-card branch reads its first element; `actions` checks that.
Section selection_section(AppModel& model, const std::set<std::string>& cards) {
  const bool building = model.sheets().shown(Sheet::Building);
  // The entry counts the cards it was given, but it is enabled by the model's own selection, which
  // must also hold two or more, and it is off during building.
  if (cards.size() >= 2)
    return {{phrases::multi_edit_chosen(static_cast<std::int64_t>(cards.size())),
             model.chosen().selected().size() >= 2 && !building,
             false,
             {},
             on_model(model, [](AppModel& held) { held.part<CardCommands>().start_multi_edit(); })}};
  Section section{{shared_texts::open_in_panel(),
                   true,
                   false,
                   {},
                   on_model(model, [card = *cards.begin()](AppModel& held) {
                     held.part<CardCommands>().show_floating_card(card);
                   })}};
  // Customising needs a family from the collection; without one the entry is absent, not just off.
  if (const auto& family = model.collection().family())
    section.push_back(
        {shared_texts::customize_item(family), !building, false, {}, on_model(model, [](AppModel& held) {
           held.part<Builder>().start_building(std::nullopt);
         })});
  return section;
}

// Offers one submenu entry per simple list, and removal when the list on show is itself a simple
// one. With neither, the section is empty and `actions` drops it.
Section lists_section(AppModel& model, const std::set<std::string>& cards) {
  Section section;
  if (const auto simple = model.collection().simple_lists(); !simple.empty()) {
    CardAction add{phrases::text("list.addTo")};
    // Each entry copies its list and the cards, since `simple` is gone by the time an entry is
    // chosen.
    for (const CardList& list : simple)
      add.children.push_back(
          {phrases::as_menu_value(list.name), true, false, {}, on_model(model, [cards, list](AppModel& held) {
             list_members::add_cards(held, cards, list);
           })});
    section.push_back(std::move(add));
  }
  if (const auto list = model.current_list(); list && list->kind == model::lists::ListKind::Simple)
    section.push_back({phrases::filled("list.removeFrom", {{"list", phrases::as_menu_value(list->name)}}),
                       true,
                       false,
                       {},
                       on_model(model, [cards, list = *list](AppModel& held) {
                         list_members::remove_cards(held, cards, list);
                       })});
  return section;
}

Section loans_section(AppModel& model, const std::set<std::string>& cards) {
  const loans::Actions offered = loans::actions(model, cards);
  Section section;
  if (offered.lend)
    section.push_back({phrases::text("loan.lend"), true, false, {}, on_model(model, [cards](AppModel& held) {
                         // Only hands the cards over as those to lend; the loan itself is not made
                         // here.
                         held.chosen().set_lending(cards);
                       })});
  if (offered.mark_returned)
    section.push_back(
        {phrases::text("loan.markReturned"), true, false, {}, on_model(model, [cards](AppModel& held) {
           loans::mark_returned(held, cards);
         })});
  return section;
}

Section trash_section(AppModel& model, const std::set<std::string>& cards) {
  const auto count = static_cast<std::int64_t>(cards.size());
  // The second true marks the entry as destructive. Choosing it asks first and does not move the
  // cards directly.
  return {{count == 1 ? phrases::text("trash.putInOne") : phrases::trash_put_in(count),
           true,
           true,
           {},
           on_model(model, [cards](AppModel& held) { held.part<CardQuestions>().ask_trashing(cards); })}};
}

}  // namespace

std::vector<Section> actions(AppModel& model, const std::set<std::string>& cards) {
  if (cards.empty()) return {};
  std::vector<Section> sections{selection_section(model, cards)};
  // In the trash the menu ends after putting back: lists, loans and trashing are not offered
  // there.
  if (const auto& source = model.rows().source(); source && source->kind == SourceKind::Trash) {
    sections.push_back(
        {{phrases::text("trash.putBack"), true, false, {}, on_model(model, [cards](AppModel& held) {
            list_members::restore_from_trash(held, cards);
          })}});
    return sections;
  }
  // Lists, loans and trash keep this order, and empty sections fall out. With no list or loan to
  // offer, the menu has two sections: the selection and the trash.
  for (Section section :
       {lists_section(model, cards), loans_section(model, cards), trash_section(model, cards)})
    if (!section.empty()) sections.push_back(std::move(section));
  return sections;
}

std::vector<Section> group_actions(AppModel& model, const Grouping::Group& group) {
  using thumbnail_tiles::GroupAction;
  // `act` refers to the caller's group only while the menu is built; the handler it returns holds
  // a copy, so it can run later.
  const auto act = [&model, &group](GroupAction action) {
    return on_model(model,
                    [group, action](AppModel& held) { thumbnail_tiles::perform(held, action, group); });
  };
  const bool open = model.groups().open_group() == group.id;
  // The cards without a value share a group that has no name to change or to give to a list, so
  // both entries are off for it.
  const bool named = group.id != Grouping::none;
  std::vector<Section> sections{
      {{phrases::text(open ? "group.close" : "group.open"), true, false, {}, act(GroupAction::toggle)}},
      {{phrases::text("group.rename"), named, false, {}, act(GroupAction::rename)},
       {phrases::text("group.makeList"), named, false, {}, act(GroupAction::make_list)}}};
  if (group.cards.size() >= 2)
    sections.push_back({{phrases::multi_edit_chosen(static_cast<std::int64_t>(group.cards.size())),
                         true,
                         false,
                         {},
                         act(GroupAction::edit)}});
  return sections;
}

}  // namespace quillex::app::card_actions
