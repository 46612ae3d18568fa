// The menu of chosen cards: put back, lists, the floating panel, loans and the trash.

#include "Quillex5/ui/table/card_menus.hpp"

#include <memory>

#include "Quillex5/model/browsing/list_members.hpp"
#include "Quillex5/model/card/loans.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "Quillex5/model/table/sort_menu.hpp"
#include "Quillex5/model/table/thumbnail_tiles.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/table/sort_menu_view.hpp"

namespace quillex::app::card_menus {

void add_card_actions(QMenu& menu, AppModel& model, const std::set<std::string>& cards) {
  if (cards.empty()) return;
  // The menu's actions run after the menu closed: they hold the window model only weakly.
  const std::weak_ptr<AppModel> weak = model.weak_from_this();
  const auto act = [&menu](QAction* action, std::function<void()> work) {
    QObject::connect(action, &QAction::triggered, &menu, std::move(work));
  };
  const auto& source = model.rows().source();
  if (source && source->kind == SourceKind::Trash) {
    act(menu.addAction(q(phrases::text("trash.putBack"))), [weak, cards] {
      if (const auto held = weak.lock()) list_members::restore_from_trash(*held, cards);
    });
    return;
  }
  const auto simple = model.collection().simple_lists();
  if (!simple.empty()) {
    QMenu* add = menu.addMenu(q(phrases::text("list.addTo")));
    for (const CardList& list : simple)
      act(add->addAction(q(list.name)), [weak, cards, list] {
        if (const auto held = weak.lock()) list_members::add_cards(*held, cards, list);
      });
  }
  if (const auto list = model.current_list(); list && list->kind == model::lists::ListKind::Simple)
    act(menu.addAction(q(phrases::filled("list.removeFrom", {{"list", list->name}}))), [weak, cards, list] {
      if (const auto held = weak.lock()) list_members::remove_cards(*held, cards, *list);
    });
  if (!menu.isEmpty()) menu.addSeparator();
  if (cards.size() == 1)
    act(menu.addAction(q(shared_texts::open_in_panel())), [weak, card = *cards.begin()] {
      if (const auto held = weak.lock()) held->show_floating_card(card);
    });
  const loans::Actions offered = loans::actions(model, cards);
  if (offered.lend)
    act(menu.addAction(q(phrases::text("loan.lend"))), [weak, cards] {
      if (const auto held = weak.lock()) held->chosen().set_lending(cards);
    });
  if (offered.mark_returned)
    act(menu.addAction(q(phrases::text("loan.markReturned"))), [weak, cards] {
      if (const auto held = weak.lock()) loans::mark_returned(*held, cards);
    });
  if (cards.size() == 1 || offered.lend || offered.mark_returned) menu.addSeparator();
  const auto count = static_cast<std::int64_t>(cards.size());
  act(menu.addAction(q(count == 1 ? phrases::text("trash.putInOne") : phrases::trash_put_in(count))),
      [weak, cards] {
        if (const auto held = weak.lock()) held->part<CardQuestions>().ask_trashing(cards);
      });
}

}  // namespace quillex::app::card_menus

namespace quillex::app::card_menus {

void add_group_actions(QMenu& menu, const std::shared_ptr<AppModel>& model, const Grouping::Group& group) {
  using thumbnail_tiles::GroupAction;
  const std::weak_ptr<AppModel> weak = model;
  const auto act = [&](GroupAction action) {
    return [weak, group, action] {
      if (const auto held = weak.lock()) thumbnail_tiles::perform(*held, action, group);
    };
  };
  const bool open = model->groups().open_group() == group.id;
  menu.addAction(q(phrases::text(open ? "group.close" : "group.open")), &menu, act(GroupAction::toggle));
  const bool named = group.id != Grouping::none;
  menu.addAction(q(phrases::text("group.rename")), &menu, act(GroupAction::rename))->setEnabled(named);
  menu.addAction(q(phrases::text("group.makeList")), &menu, act(GroupAction::make_list))->setEnabled(named);
  if (group.cards.size() >= 2) {
    menu.addSeparator();
    menu.addAction(q(phrases::multi_edit_chosen(static_cast<std::int64_t>(group.cards.size()))), &menu,
                   act(GroupAction::edit));
  }
}

void add_view_actions(QMenu& menu, const std::shared_ptr<AppModel>& model) {
  QMenu* sorting = menu.addMenu(q(phrases::text("sort.by")));
  sorting->setEnabled(sort_menu::enabled(*model));
  sort_menu_view::fill(*sorting, model);
  const std::weak_ptr<AppModel> weak = model;
  menu.addAction(q(shared_texts::split(model->rows().panes().size() > 1)), &menu, [weak] {
    if (const auto held = weak.lock()) pane_settings::split_panes(*held);
  });
}

}  // namespace quillex::app::card_menus
