// The menu bar of a collection window.
#include "Quillex5/ui/window/menu_bar.hpp"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_rows.hpp"
#include "Quillex5/model/illustrations/appearance.hpp"
#include "Quillex5/model/language/app_language.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/maker/maker_services.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "Quillex5/model/table/sort_menu.hpp"
#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/ui/browsing/sidebar_frame.hpp"
#include "Quillex5/ui/exchange_commands.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/settings/settings_window.hpp"
#include "Quillex5/ui/shortcut_keys.hpp"
#include "Quillex5/ui/table/sort_menu_view.hpp"
#include "Quillex5/ui/window/about_window.hpp"
#include "Quillex5/ui/window/edit_commands.hpp"
#include "Quillex5/ui/window/menu_bar_keys.hpp"
#include "Quillex5/ui/window/text_commands.hpp"

namespace quillex::app {

// Builds the menus in the order they stand in the bar, then ties them to the model and the
// library. The items are made disabled and with provisional titles; `refresh` gives them their
// real state from what the model holds, both when something observed changes and when a menu is
// about to open.
WindowMenus::WindowMenus(QMainWindow& window, std::shared_ptr<AppModel> model,
                         std::shared_ptr<Library> library, std::shared_ptr<LibraryWindow> link,
                         EditCommands& commands)
    : QObject(&window),
      window_(window),
      model_(std::move(model)),
      library_(std::move(library)),
      link_(std::move(link)),
      new_card_(commands.new_card()) {
  add_file_menu();
  add_edit_menu(commands);
  add_view_menu();
  add_collection_menu(commands.new_card());
  add_help_menu();
  new MenuBarKeys(*window_.menuBar());
  // Covers the menus in the bar at this point, so a menu added to the bar later would not refresh
  // as it opens. Submenus are not connected here; the collections one fills itself.
  for (QAction* entry : window_.menuBar()->actions())
    if (entry->menu()) connect(entry->menu(), &QMenu::aboutToShow, this, [this] { refresh(); });
  // Takes any type of change, since each part of the model reports its own, and ignores which one
  // it was: `refresh` recomputes everything.
  const auto changed = [this](auto) { refresh(); };
  tokens_ = {model_->sheets().observe(changed),
             model_->collection().observe(changed),
             model_->rows().observe(changed),
             model_->chosen().observe(changed),
             library_->collections.observe([this] { refresh(); }),
             library_->trashed_collections.observe([this] { refresh(); })};
  // Must come after all the menus are made, because `refresh` looks its items up by name and uses
  // them directly.
  refresh();
}

QMenu* WindowMenus::find_or_add(const char* title_key) {
  // A reference to the map's slot: an unknown key makes an empty slot, and the new menu is stored
  // through it. Asking again with the same key gives the same menu, not a second one in the bar.
  QMenu*& menu = menus_[title_key];
  if (!menu) menu = window_.menuBar()->addMenu(q(phrases::text(title_key)));
  return menu;
}

QMenu* WindowMenus::menu(const char* title_key) const {
  // Looks without inserting, so asking for a title never added gives null and leaves the map as it
  // was.
  const auto found = menus_.find(title_key);
  return found == menus_.end() ? nullptr : found->second;
}

QAction* WindowMenus::action(const char* name) const {
  // Searches the window's children by object name, which works because `add` makes each item a
  // child of the window. `refresh` uses the result directly, so a name changed where the item is
  // added must be changed there too.
  return window_.findChild<QAction*>(QString::fromLatin1(name));
}

QAction* WindowMenus::add(QMenu& menu, const char* name, const std::string& text, std::function<void()> act) {
  auto* item = new QAction(q(text), &window_);
  item->setObjectName(QString::fromLatin1(name));
  // An item may come without an action of its own, as "sortBy" does, which only opens a submenu.
  if (act) connect(item, &QAction::triggered, this, [act = std::move(act)] { act(); });
  // Enabled by `refresh`, which knows when.
  item->setEnabled(false);
  menu.addAction(item);
  return item;
}

// File: collections and windows, then the application's settings and quitting.
void WindowMenus::add_file_menu() {
  QMenu* file = find_or_add("menu.file");
  add(*file, "newCollection", shared_texts::new_collection(),
      [this] { model_->sheets().show(Sheet::CreatingCollection, true); });
  add(*file, "newWindow", shared_texts::new_window(), [this] {
    // Looked up when the command runs, not when the item was last enabled; with no collection to
    // open, it beeps.
    const auto first = library_->windows().first_collection();
    if (!first) return QApplication::beep();
    library_->windows().open_collection(*first, nullptr, true);
  })->setShortcuts(key_sequences(shortcuts::Command::new_window));
  add(*file, "openInPanel", shared_texts::open_in_panel(), [this] {
    model_->part<CardCommands>().open_chosen();
  })->setShortcuts(key_sequences(shortcuts::Command::open_in_panel));
  file->addSeparator();
  // Filled each time it opens instead of in `refresh`, so the list is current without being
  // rebuilt at every change of the model.
  collections_ = file->addMenu(q(shared_texts::collections()));
  collections_->setObjectName("collections");
  connect(collections_, &QMenu::aboutToShow, this, [this] { fill_collections(*collections_); });
  file->addSeparator();
  // Archives, CSV files and other programs' collections go through the window's exchange sheets.
  const auto exchange_sheets = [this](auto act) {
    // Tests `exchange_` when the item is triggered, not when the menu is built, so the sheets may
    // be given after the menus are made. Until then these items do nothing.
    return [this, act] {
      if (exchange_) act(*exchange_);
    };
  };
  add(*file, "importArchive", shared_texts::import_archive(),
      exchange_sheets([](ExchangeCommands& sheets) { sheets.choose_import_file("quillex5"); }));
  // The title is left empty because it names the collection: `refresh` fills it in, as it does for
  // "exportCsv".
  add(*file, "exportArchive", "",
      exchange_sheets([](ExchangeCommands& sheets) { sheets.choose_export_file(); }));
  QMenu* exchange = file->addMenu(q(phrases::text("importExport.menu")));
  add(*exchange, "importCsv", phrases::text("csv.importMenu"),
      exchange_sheets([](ExchangeCommands& sheets) { sheets.choose_import_file("csv"); }));
  add(*exchange, "importOther", phrases::text("import.menu"),
      exchange_sheets([](ExchangeCommands& sheets) { sheets.show_import_choices(); }));
  exchange->addSeparator();
  add(*exchange, "exportCsv", "", exchange_sheets([](ExchangeCommands& sheets) { sheets.ask_csv_export(); }));
  file->addSeparator();
  add(*file, "manageCollections", shared_texts::manage_collections(),
      [this] { model_->sheets().show(Sheet::ManagingCollections, true); });
  file->addSeparator();
  add(*file, "settings", phrases::text("menu.settings"), [this] {
    show_settings_window(library_->defaults());
  })->setShortcuts(key_sequences(shortcuts::Command::settings));
  add(*file, "closeWindow", phrases::text("menu.closeWindow"), [this] {
    // `close` sends the window a close event, which it may refuse, so the window can still be
    // there afterwards.
    window_.close();
  })->setShortcuts(key_sequences(shortcuts::Command::close_window));
  add(*file, "quit", phrases::text("menu.quit"), [this] {
    // `quit` is used when the owner of the menus has set it. Otherwise closing the windows one by
    // one lets each refuse.
    if (quit)
      quit();
    else
      QApplication::closeAllWindows();
  })->setShortcuts(key_sequences(shortcuts::Command::quit));
}

// Edit: Undo and Redo, the focused text's commands, the card's edit, named afresh as the menu opens; the
// search comes last.
void WindowMenus::add_edit_menu(EditCommands& commands) {
  QMenu* edit = find_or_add("menu.edit");
  // Undo, Redo and the card's edit belong to `EditCommands`; the menu only places them. Their
  // titles and enabled states come from its own `refresh`, connected below, and not from the one
  // of this class.
  edit->addAction(commands.undo());
  edit->addAction(commands.redo());
  edit->addSeparator();
  auto* text = new TextCommands(window_);
  for (QAction* item : text->actions()) edit->addAction(item);
  connect(edit, &QMenu::aboutToShow, text, &TextCommands::refresh);
  edit->addSeparator();
  edit->addAction(commands.edit());
  connect(edit, &QMenu::aboutToShow, &commands, &EditCommands::refresh);
  edit->addSeparator();
  add(*edit, "search", shared_texts::search(), [this] {
    model_->rows().ask_search();
  })->setShortcuts(key_sequences(shortcuts::Command::search));
}

void WindowMenus::add_view_menu() {
  QMenu* view = find_or_add("menu.view");
  add(*view, "sidebar", phrases::text("sidebar.hide"), [this] {
    // Optional: while no callback is set, `refresh` keeps the item disabled.
    if (toggle_sidebar) toggle_sidebar();
  });
  view->addSeparator();
  add(*view, "cardPane", phrases::text("card.hide"), [this] {
    // Saves the opposite of what stands: a stored false, meaning hidden, saves true, and anything
    // else counts as shown and saves false.
    model_->views().save_card_shown(model_->rows().view_settings().card_shown == false);
  })->setShortcuts(key_sequences(shortcuts::Command::card_pane));
  add(*view, "split", shared_texts::split(false), [this] { pane_settings::split_panes(*model_); });
  QAction* statistics = add(*view, "statistics", phrases::text("stats.show"), [this] {
    auto& shown = model_->part<SourceStatistics>();
    shown.set_shown(!shown.shown());
  });
  // Qt flips the check mark itself at a click, and `refresh` sets it again from the model. Setting
  // it from code does not emit `triggered`, so this cannot switch the statistics a second time.
  statistics->setCheckable(true);
  // The action is the window's own, as every other, so that the window finds it among its children; its
  // menu, made after it, goes before it.
  QAction* sort = add(*view, "sortBy", phrases::text("sort.by"), nullptr);
  auto* sorting = new QMenu(&window_);
  sort_menu_view::follow(*sorting, ColumnCommands(model_));
  // `setMenu` does not take ownership of the menu, which is why it was given the window as parent.
  sort->setMenu(sorting);
}

void WindowMenus::add_collection_menu(QAction* new_card) {
  QMenu* collection = find_or_add("menu.collection");
  collection->addAction(new_card);
  add(*collection, "addFromWeb", phrases::text("web.menu"), [this] {
    // Asked again here because the condition may have changed since `refresh` last set the item's
    // state.
    if (can_add_from_web(*model_)) model_->sheets().show(Sheet::AddingFromWeb, true);
  })->setShortcuts(key_sequences(shortcuts::Command::add_from_web));
  add(*collection, "newFamily", phrases::text("family.newEllipsis"),
      [this] { model_->sheets().show(Sheet::CreatingFamily, true); });
  collection->addSeparator();
  add(*collection, "publish", phrases::text("publish.menu"),
      [this] { model_->sheets().show(Sheet::EditingSite, true); });
  add(*collection, "appearance", shared_texts::appearance(), [this] { appearance::open_sheet(*model_); });
  // The title without a family is provisional; `refresh` names the current family. It also enables
  // the item only while there is a family to build, so the command can start without saying which.
  add(*collection, "customize", shared_texts::customize_item(std::nullopt),
      [this] { model_->part<Builder>().start_building(std::nullopt); });
}

void WindowMenus::add_help_menu() {
  QMenu* help = find_or_add("menu.help");
  QAction* guide = add(*help, "guide", phrases::text("menu.guide"), [this] {
    // The menu phrase carries an access key, which is taken out for the page's title.
    open_maker_page(maker_services::guide_page(*library_->defaults(), AppLanguage::current()),
                    phrases::without_access_key(phrases::text("menu.guide")), &window_, open_url);
  });
  guide->setShortcuts(key_sequences(shortcuts::Command::guide));
  // Enabled once and for all here, like the "about" item: `refresh` touches neither, and `add`
  // leaves every item disabled.
  guide->setEnabled(true);
  help->addSeparator();
  add(*help, "about", about_menu_title(), [] { show_about_window(); })->setEnabled(true);
}

// One checkable item per listed collection, on for the window's own; then, when some collection is shown by
// no window and there are two or more, the submenu that opens one in a new window.
void WindowMenus::fill_collections(QMenu& menu) {
  // The menu is refilled at each opening, so the old items must go first or they would pile up.
  menu.clear();
  add_collection_items(menu, *library_, model_->collection(), link_, false);
}

QMenu* WindowMenus::collections_menu() {
  // Filled before it is handed out, so the caller gets current items even if the menu has never
  // been opened.
  fill_collections(*collections_);
  return collections_;
}

// Works out each title and state anew from the model, without relying on the previous ones, so it
// may be called at any time and as often as needed. An item added with `add` stays disabled until
// it is enabled here or where it is made.
void WindowMenus::refresh() {
  const bool open = model_->collection().id().has_value();
  // Empty when the window has no collection entry; the export titles are then filled with an empty
  // name.
  const auto name = [&]() -> std::string {
    const auto entry = model_->collection_entry();
    return entry ? entry->name : std::string();
  }();
  const SourceRows& rows = model_->rows();
  const bool source = rows.source().has_value();
  const bool building = model_->sheets().shown(Sheet::Building);
  const bool statistics = model_->sheets().shown(Sheet::Statistics);

  action("newCollection")->setEnabled(model_->can_create_collection());
  // Needs at least two collections, one of them still to open. With a single collection, or with
  // two that both have their window, the item is disabled.
  action("newWindow")
      ->setEnabled(library_->collections().size() >= 2 && !library_->windows().collections_to_open().empty());
  action("openInPanel")->setText(q(model_->chosen().chosen_cards_phrase()));
  action("openInPanel")->setEnabled(model_->part<CardCommands>().can_open_chosen());
  // A "&" in the collection's name is shown, not taken for an access key.
  const std::string menu_name = phrases::as_menu_value(name);
  action("exportArchive")
      ->setText(q(phrases::filled(
          "archive.export", {{"name", menu_name}, {"fileExtension", bridge::archiveConstants().extension}})));
  action("exportCsv")->setText(q(phrases::filled("csv.exportMenu", {{"name", menu_name}})));
  action("importArchive")->setEnabled(true);
  action("importCsv")->setEnabled(true);
  action("importOther")->setEnabled(true);
  action("exportArchive")->setEnabled(open);
  action("exportCsv")->setEnabled(open);
  // Collections in the trash count too, so the sheet stays within reach when no other collection
  // is left.
  action("manageCollections")
      ->setEnabled(!library_->collections().empty() || !library_->trashed_collections().empty());
  action("settings")->setEnabled(true);
  action("closeWindow")->setEnabled(true);
  action("quit")->setEnabled(true);
  action("search")->setEnabled(true);

  // Without a callback to ask, the sidebar is taken as shown and the item offers to hide it.
  const bool sidebar = !sidebar_shown || sidebar_shown();
  action("sidebar")->setText(q(phrases::text(sidebar ? "sidebar.hide" : "sidebar.show")));
  // While building, the builder fills the window and the sidebar cannot be shown.
  action("sidebar")->setEnabled(toggle_sidebar && !building);
  const bool card_hidden = rows.view_settings().card_shown == false;
  action("cardPane")->setText(q(phrases::text(card_hidden ? "card.show" : "card.hide")));
  // The card pane and the split apply to the card area, so they need a source and are disabled
  // while the builder or the statistics are shown.
  action("cardPane")->setEnabled(source && !building && !statistics);
  const bool two_panes = rows.panes().size() > 1;
  action("split")->setText(q(shared_texts::split(two_panes)));
  action("split")->setEnabled(source && !building && !statistics);
  // Unlike the two items above, this one stays enabled while the statistics are shown, since it is
  // also what hides them.
  action("statistics")->setEnabled(source && !building);
  action("statistics")->setChecked(statistics);
  action("sortBy")->setEnabled(source && !statistics && sort_menu::enabled(*model_));

  if (new_card_) {
    const auto families = card_rows::new_card_families(*model_);
    // The ellipsis tells that a question follows: with two or more families a menu asks which
    // takes the card, with one the card is made at once. Only the title is set here;
    // `EditCommands::refresh` enables the item, and disables it when no family can take a card.
    new_card_->setText(q(shared_texts::new_card() + (families.size() >= 2 ? "\u2026" : "")));
  }
  action("addFromWeb")->setEnabled(can_add_from_web(*model_));
  action("customize")->setText(q(shared_texts::customize_item(model_->collection().family())));
  // Disabled while building, so that a build under way is not started again from the menu.
  action("customize")->setEnabled(!building && model_->part<Builder>().family_to_build().has_value());
  action("newFamily")->setEnabled(open);
  action("publish")->setEnabled(open);
  // Title and enabled state are taken from one answer, so the two always match.
  const appearance::Command look = appearance::command(*model_);
  action("appearance")->setText(q(look.title));
  action("appearance")->setEnabled(look.enabled);
}

}  // namespace quillex::app
