// The collection picker above the sidebar and the footer below it.
#include "Quillex5/ui/browsing/sidebar_frame.hpp"

#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QStyleOptionMenuItem>
#include <algorithm>

#include "Quillex5/model/account/sync_status.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/account/status_signs.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {
namespace {

// The count a collection's item carries: drawn in the menu's column of shortcuts, outside the item's text,
// so that screen readers hear the collection's name alone.
constexpr const char* item_count = "quillexCount";

// A menu whose items may carry a count as a property. It is added to the style option, the
// description used for drawing, and not to the action: an item "Biology" with count 12 is drawn
// from "Biology\t12", and menu styles put what follows the tab in the shortcut column, while the
// action's text stays "Biology".
class CountedMenu final : public QMenu {
 public:
  using QMenu::QMenu;

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
    QMenu::initStyleOption(option, action);
    const QString count = action ? action->property(item_count).toString() : QString();
    // Items without the property, and a null action, are left as QMenu describes them.
    if (count.isEmpty()) return;
    option->text += QLatin1Char('\t') + count;
    // Room for the count, unless QMenu has already reserved more.
    option->reservedShortcutWidth =
        std::max(option->reservedShortcutWidth, option->fontMetrics.horizontalAdvance(count));
  }
};

}  // namespace

// Adds an item for each collection, the window's own one checked, then a submenu of those that can
// open in a new window. Returns whether that submenu was added. The handlers keep `library` by
// reference, so it must outlive the menu's items, while `link` is shared and the ids are copied.
// The counts are set as a property, which shows in a CountedMenu; a plain QMenu ignores it.
bool add_collection_items(QMenu& menu, Library& library, const OpenCollection& window,
                          const std::shared_ptr<LibraryWindow>& link, bool counts) {
  const auto& open = window.id();
  for (const Library::CollectionEntry& entry : library.collections()) {
    QAction* item = menu.addAction(q(phrases::as_menu_value(entry.name)));
    // A collection whose number of cards is not known gets no count, rather than a zero.
    if (counts && entry.cards) item->setProperty(item_count, q(phrases::number(*entry.cards)));
    item->setCheckable(true);
    // With no collection open in the window, no item is checked.
    item->setChecked(open == entry.id);
    QObject::connect(item, &QAction::triggered, &menu,
                     [&library, link, id = entry.id] { library.windows().open_collection(id, link, false); });
  }
  const auto to_open = library.windows().collections_to_open();
  // With fewer than two collections, or none left to open, there is neither separator nor submenu.
  if (library.collections().size() < 2 || to_open.empty()) return false;
  menu.addSeparator();
  QMenu* others = menu.addMenu(q(shared_texts::open_in_new_window()));
  for (const Library::CollectionEntry& entry : to_open)
    QObject::connect(others->addAction(q(phrases::as_menu_value(entry.name))), &QAction::triggered, &menu,
                     [&library, link, id = entry.id] { library.windows().open_collection(id, link, true); });
  return true;
}

// A button with the open collection's name, whose menu is filled when it is about to show. The
// title follows two sources: the library's collections, for a change to the list, and the window's
// collection, for a switch to another. Both observers lead to show_title(), and the call at the
// end sets the first title.
CollectionPicker::CollectionPicker(SidebarParts parts, std::shared_ptr<Library> library,
                                   std::shared_ptr<LibraryWindow> link)
    : parts_(std::move(parts)), library_(std::move(library)), link_(std::move(link)) {
  setObjectName("collectionPicker");
  setPopupMode(QToolButton::InstantPopup);
  accessible_roles::menu_button(*this);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setAutoRaise(true);
  setIcon(icons::icon("books.vertical", palette().color(QPalette::Highlight)));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QFont semibold = font();
  semibold.setWeight(QFont::DemiBold);
  setFont(semibold);
  auto* menu = new CountedMenu(this);
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { fill(*menu); });
  setMenu(menu);
  tokens_ = {library_->collections.observe([this] { show_title(); }),
             parts_.collection.observe([this](CollectionChanges) { show_title(); })};
  show_title();
}

void CollectionPicker::show_title() {
  // Asked for anew each time, so nothing is cached; a window without a collection shows the shared
  // text for that case.
  const auto entry = parts_.commands.collection_entry();
  setText(q(entry ? entry->name : shared_texts::no_collection()));
}

// Gives the menu's content without opening it, since `aboutToShow` comes only with an opening. The
// next opening fills it again, so its actions should not be kept.
QMenu* CollectionPicker::filled_menu() {
  fill(*menu());
  return menu();
}

// Rebuilt at each opening from the library's list and the window's model.
void CollectionPicker::fill(QMenu& menu) {
  // Comes before the items are made, so that what it changes in the library's entries is seen in
  // this filling.
  parts_.commands.report_card_count();
  // Deletes the items the menu owns, but not the submenus, which are its children and would pile
  // up from one opening to the next.
  menu.clear();
  // The submenus of the last opening go with their items.
  for (QMenu* submenu : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete submenu;
  add_collection_items(menu, *library_, parts_.collection, link_, true);
  if (!library_->collections().empty()) menu.addSeparator();
  QAction* create = menu.addAction(q(shared_texts::new_collection()), this,
                                   [this] { parts_.sheets.show(Sheet::CreatingCollection, true); });
  // Stays in the menu, greyed, when no collection can be created.
  create->setEnabled(parts_.commands.can_create_collection());
  if (parts_.exchange) add_exchange_items(menu, *parts_.exchange);
  menu.addSeparator();
  QAction* manage = menu.addAction(q(shared_texts::manage_collections()), this,
                                   [this] { parts_.sheets.show(Sheet::ManagingCollections, true); });
  // Collections in the trash are enough to enable it, even when no other is left.
  manage->setEnabled(!library_->collections().empty() || !library_->trashed_collections().empty());
  // Unlike the items above, this one is left out when its command is not enabled. The title comes
  // from the command, as read at this opening.
  if (const appearance::Command command = parts_.appearance.command(); command.enabled)
    menu.addAction(q(command.title), this, [this] { parts_.appearance.open_sheet(); })
        ->setObjectName("appearance");
}

// Importing an archive, exporting the window's collection, and the submenu of CSV files and other programs;
// the exports only with a collection.
void CollectionPicker::add_exchange_items(QMenu& menu, ExchangeCommands& exchange) {
  const auto entry = parts_.commands.collection_entry();
  // Adds an item under a fixed object name, by which it can be found whatever the language of its
  // text. The actions passed in hold `exchange` by reference, so it must outlive the items.
  const auto item = [this](QMenu& into, const char* name, const std::string& text,
                           std::function<void()> act) {
    QAction* added = into.addAction(q(text), this, std::move(act));
    added->setObjectName(QString::fromLatin1(name));
  };
  item(menu, "importArchive", shared_texts::import_archive(),
       [&exchange] { exchange.choose_import_file("quillex5"); });
  if (entry)
    item(menu, "exportArchive",
         phrases::archive_export(phrases::as_menu_value(entry->name), bridge::archiveConstants().extension),
         [&exchange] { exchange.choose_export_file(); });
  QMenu* others = menu.addMenu(q(phrases::text("importExport.menu")));
  others->menuAction()->setObjectName("importExport");
  item(*others, "importCsv", phrases::text("csv.importMenu"),
       [&exchange] { exchange.choose_import_file("csv"); });
  item(*others, "importOther", phrases::text("import.menu"), [&exchange] { exchange.show_import_choices(); });
  // Returning before the separator keeps the submenu from ending in one when there is no
  // collection to export.
  if (!entry) return;
  others->addSeparator();
  item(*others, "exportCsv",
       phrases::filled("csv.exportMenu", {{"name", phrases::as_menu_value(entry->name)}}),
       [&exchange] { exchange.ask_csv_export(); });
}

// Lays out the plus menu, the busy bar, the account button and the build button. The plus menu is
// filled at each opening, while the bar and the build button are kept up to date by refresh(),
// called by three observers and once here. `sidebar_menu` may be empty; fill_plus() then leaves
// its entries out.
SidebarFooter::SidebarFooter(SidebarParts parts, std::function<QMenu*()> sidebar_menu)
    : parts_(std::move(parts)), sidebar_menu_(std::move(sidebar_menu)) {
  setObjectName("sidebarFooter");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  auto* plus = new QToolButton;
  plus->setObjectName("plus");
  plus->setIcon(icons::icon("plus"));
  plus->setAutoRaise(true);
  plus->setPopupMode(QToolButton::InstantPopup);
  accessible_roles::menu_button(*plus);
  plus->setStyleSheet("QToolButton::menu-indicator { image: none; }");
  plus->setToolTip(q(phrases::text("sidebar.addHelp")));
  plus->setAccessibleName(plus->toolTip());
  plus_ = new QMenu(plus);
  connect(plus_, &QMenu::aboutToShow, this, [this] { fill_plus(); });
  plus->setMenu(plus_);
  busy_ = new QProgressBar;
  // A range of 0 to 0 turns the bar into a moving busy sign without a percentage.
  busy_->setRange(0, 0);
  busy_->setMaximumSize(60, 10);
  busy_->setTextVisible(false);
  build_ = new QToolButton;
  build_->setObjectName("build");
  build_->setIcon(icons::icon("hammer"));
  build_->setAutoRaise(true);
  connect(build_, &QToolButton::clicked, this, [this] { parts_.builder.start_building(std::nullopt); });
  account_ = new QToolButton;
  account_->setObjectName("account");
  account_->setAutoRaise(true);
  // Hidden until set_account() gives it something to open.
  account_->hide();
  row->addWidget(plus);
  row->addWidget(busy_);
  row->addStretch();
  row->addWidget(account_);
  row->addWidget(build_);
  tokens_ = {parts_.sheets.observe([this](SheetsChanges) { refresh(); }),
             parts_.rows.observe([this](RowsChanges) { refresh(); }),
             parts_.collection.observe([this](CollectionChanges) { refresh(); })};
  refresh();
}

void SidebarFooter::fill_plus() {
  // Removes the sidebar's entries without deleting them, since they are not owned by this menu;
  // the items made here are deleted.
  plus_->clear();
  const bool open = parts_.collection.id().has_value();
  plus_
      ->addAction(q(phrases::text("family.newEllipsis")), this,
                  [this] { parts_.sheets.show(Sheet::CreatingFamily, true); })
      ->setEnabled(open);
  // The sidebar's menu is asked for when a collection is open and a function was given; a null
  // menu adds nothing.
  if (QMenu* sidebar = open && sidebar_menu_ ? sidebar_menu_() : nullptr)
    for (QAction* entry : sidebar->actions()) {
      // Takes the first group alone: from A, B, separator, C it takes A and B.
      if (entry->isSeparator()) break;
      // The same action, not a copy, so its text, state and effect stay those of the sidebar's
      // menu.
      plus_->addAction(entry);
    }
  plus_->addSeparator();
  plus_
      ->addAction(q(shared_texts::new_collection()), this,
                  [this] { parts_.sheets.show(Sheet::CreatingCollection, true); })
      ->setEnabled(parts_.commands.can_create_collection());
}

void SidebarFooter::refresh() {
  busy_->setVisible(parts_.sheets.busy());
  build_->setToolTip(q(shared_texts::customize_help(parts_.collection.family())));
  build_->setAccessibleName(build_->toolTip());
  // Needs a family to build, and is off while the building sheet is shown, so that a second one is
  // not started from here.
  build_->setEnabled(parts_.builder.family_to_build() && !parts_.sheets.shown(Sheet::Building));
}

// Shows the account button and ties it to the session and the sync passes. `cloud` must not be
// null, as it is read at once. To be called once: each call adds a click handler, a mark and two
// observers.
void SidebarFooter::set_account(std::shared_ptr<const CloudSync> cloud, std::function<void()> open) {
  cloud_ = std::move(cloud);
  const QString help = q(phrases::text("settings.openAccount"));
  account_->setToolTip(help);
  account_->setAccessibleName(help);
  connect(account_, &QToolButton::clicked, this, std::move(open));
  attention_ = new StatusSignMark(StatusSign::attention, 10, account_);
  account_->show();
  // Shared by both observers and the direct call below: the filled icon means the session has an
  // email, and the mark follows account_attention().
  const auto show_account = [this] {
    account_->setIcon(
        icons::icon(cloud_->session().email() ? "person.crop.circle.fill" : "person.crop.circle"));
    attention_->setVisible(account_attention());
    // Sets the mark, 10 wide, in the upper right corner: on a button 26 wide it starts at 16.
    attention_->move(account_->width() - 10, 0);
  };
  // Added to the constructor's observers, which must stay in place.
  tokens_.push_back(cloud_->session().observe([show_account](SessionChanges) { show_account(); }));
  tokens_.push_back(cloud_->passes().observe([show_account](PassesChanges) { show_account(); }));
  show_account();
}

bool SidebarFooter::account_attention() const {
  // False before set_account(); afterwards true when the inputs of the sync passes give a status
  // line, whatever it says.
  return cloud_ && sync_status::status_line(cloud_->passes().status_inputs()).has_value();
}

}  // namespace quillex::app
