// The application's shell on the offscreen platform, over a real data folder and collection models of its
// own: the view without a collection, the new collection, new family and collections sheets, the menu bar
// and its keys, the arrow keys over the card table, the settings and about windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Quillex5/model/browsing/family_renaming.hpp"
#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/illustrations/credit_line.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/settings/settings_sizing.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/platform/qt_languages.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/accessible_reading.hpp"
#include "Quillex5/tests/menu_text.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/browsing/icon_picker.hpp"
#include "Quillex5/ui/browsing/sidebar_frame.hpp"
#include "Quillex5/ui/builder/build_view.hpp"
#include "Quillex5/ui/builder/erased_fields_view.hpp"
#include "Quillex5/ui/exchange/archive_sheets.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/settings/settings_window.hpp"
#include "Quillex5/ui/table/pane_area.hpp"
#include "Quillex5/ui/web/web_add_sheet.hpp"
#include "Quillex5/ui/window/about_window.hpp"
#include "Quillex5/ui/window/application.hpp"
#include "Quillex5/ui/window/collection_window.hpp"
#include "Quillex5/ui/window/menu_bar.hpp"
#include "Quillex5/ui/window/model_card.hpp"
#include "Quillex5/ui/window/new_items_sheets.hpp"
#include "Quillex5/ui/window/no_collection_view.hpp"
#include "Quillex5/ui/window/window_sheets.hpp"
#include "Quillex5/ui/window/window_toolbar.hpp"
#include "QuillexCore/store/collection_store.hpp"
#include "QuillexCore/store/image_folder.hpp"
#include "QuillexCore/testing/sample_images.hpp"
#include "QuillexCore/testing/tls_server.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;

// Two collection models: books with two families and two sample cards, stamps with one family and none.
void write_models(const fs::path& resources) {
  fs::create_directories(resources / "models/en");
  fs::create_directories(resources / "models/images");
  const auto write = [](const fs::path& path, const std::string& text) { std::ofstream(path) << text; };
  write(resources / "models/en/index.json",
        R"([{"id":"books","name":"Books","families":["Book","Author"],"samples":2},
            {"id":"stamps","name":"Stamps","families":["Stamp"],"samples":0}])");
  write(resources / "models/en/books.json", R"({"id":"books","name":"Books","state":{
      "families":{"book":{"name":"Book","rank":1},"author":{"name":"Author","rank":2}},
      "fields":{"title":{"familyId":"book","label":"Title","type":"text"},
                "pages":{"familyId":"book","label":"Pages","type":"number"},
                "born":{"familyId":"author","label":"Born","type":"text"}}},
      "samples":{"cards":{"c1":{"familyId":"book"},"c2":{"familyId":"book"}},
                 "values":{"c1.title":{"value":"Dune"},"c2.title":{"value":"Emma"}}}})");
  write(resources / "models/en/stamps.json", R"({"id":"stamps","name":"Stamps","state":{
      "families":{"stamp":{"name":"Stamp","rank":1}},
      "fields":{"country":{"familyId":"stamp","label":"Country","type":"text"}}}})");
}

class AppShellTest : public ::testing::Test {
 protected:
  AppShellTest()
      : folder_(fs::temp_directory_path() /
                ("quillex-shell-" + std::to_string(::getpid()) + "-" + std::to_string(++made_))) {
    application();
    phrases::use_locale({});
    write_models(folder_ / "resources");
    start_library();
  }
  ~AppShellTest() override {
    // The next test starts with no window active and no modifier key held, as a new program does.
    QApplication::setActiveWindow(nullptr);
    QWidget settle;
    settle.show();
    QTest::keyClick(&settle, Qt::Key_Escape);
    windows_.clear();
    link_.reset();
    library_.reset();
    // A base a background task still closes may lose its side files meanwhile.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  void start_library() {
    library_ = std::make_shared<Library>(Library::Setup{(folder_ / "data").string(),
                                                        (folder_ / "resources").string(), defaults_,
                                                        scheduler_->scheduling(), nullptr, true});
    SitePublication::install(*library_);
    link_ = std::make_shared<LibraryLink>(library_, std::make_shared<core_services::AppSettings>(defaults_));
  }

  CollectionWindow& open_window() {
    windows_.push_back(
        std::make_unique<CollectionWindow>(library_, link_, scheduler_->scheduling(), std::nullopt, true));
    CollectionWindow& window = *windows_.back();
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    return window;
  }

  // Makes a collection from the model at `row` of the new collection sheet and waits for it to open.
  static void create_from_card(CollectionWindow& window, int row) {
    const auto before = window.model()->collection().id();
    window.model()->sheets().show(Sheet::CreatingCollection, true);
    auto* sheet = static_cast<NewCollectionSheet*>(window.sheets()->sheet(Sheet::CreatingCollection));
    ASSERT_TRUE(sheet);
    sheet->create_at(row);
    WAIT_FOR(window.model()->collection().id() && window.model()->collection().id() != before &&
                 !window.model()->collection().families().empty() && !window.model()->rows().loading(),
             10000);
    EXPECT_FALSE(window.sheets()->sheet(Sheet::CreatingCollection));
  }

  // Shows the family of that name and waits for its rows.
  static void show_family(CollectionWindow& window, const std::string& name) {
    AppModel& model = *window.model();
    const auto& families = model.collection().families();
    const auto family = std::ranges::find(families, name, &core_services::Family::name);
    ASSERT_NE(family, families.end());
    model.set_sidebar_selection(SidebarItem{SidebarKind::Family, family->id});
    WAIT_FOR(model.rows().source() && model.rows().source()->kind == SourceKind::Family &&
                 !model.rows().loading() && model.rows().source()->id == family->id,
             10000);
  }

  // A menu's item of that name.
  static QAction* item_named(QMenu* menu, const char* name) {
    const QList<QAction*> items = menu->actions();
    const auto found = std::ranges::find(items, QString::fromLatin1(name), &QAction::objectName);
    return found == items.end() ? nullptr : *found;
  }

  // Clicks a shown menu's item as the pointer does.
  static void click(QMenu* menu, QAction* item) {
    ASSERT_TRUE(menu && item);
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  }

  // Opens the menu bar's menu of that title by a click on it, then clicks its item of that name.
  static void choose_in_menu_bar(CollectionWindow& window, const char* title, const char* name) {
    QMenu* menu = window.menus()->menu(title);
    QMenuBar* bar = window.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    WAIT_FOR(menu->isVisible(), 5000);
    click(menu, window.menus()->action(name));
  }

  // The sidebar's menu of a row, opened as a right click on the row opens it.
  static QMenu* row_menu(SidebarView& sidebar, const QString& row) {
    const QPoint at = sidebar.visualRect(sidebar.tree()->find(row)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, sidebar.viewport()->mapToGlobal(at));
    QApplication::sendEvent(sidebar.viewport(), &click);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  }

  // Clicks the collection picker and, in the menu it opens, the item of that name, inside the submenu of
  // `within` when given. The picker's menu runs while the press is handled, so the click waits in a timer.
  static void choose_in_picker(CollectionWindow& window, const char* name, const char* within = nullptr) {
    QTimer::singleShot(0, [name, within] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_TRUE(menu);
      if (within) {
        QAction* opening = item_named(menu, within);
        click(menu, opening);
        ASSERT_TRUE(QTest::qWaitFor([&] { return opening->menu()->isVisible(); }, 5000));
        menu = opening->menu();
      }
      click(menu, item_named(menu, name));
    });
    QTest::mouseClick(window.picker(), Qt::LeftButton);
  }

  // What a file panel showed: whether it saves, and the file types it offered.
  struct PanelSeen {
    bool shown = false;
    bool saving = false;
    QStringList types;
  };
  // Answers the next file panel with `path`, or cancels it when `path` is empty, and tells what it showed.
  // The panel reads its folder in the background: until it has, it may refuse the path, typed again later.
  static std::shared_ptr<PanelSeen> answer_panel(const QString& path) {
    auto seen = std::make_shared<PanelSeen>();
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, seen, path] {
      for (QWidget* shown : QApplication::topLevelWidgets()) {
        auto* panel = qobject_cast<QFileDialog*>(shown);
        if (!panel || !panel->isVisible()) continue;
        *seen = {true, panel->acceptMode() == QFileDialog::AcceptSave, panel->nameFilters()};
        if (path.isEmpty()) {
          timer->deleteLater();
          return panel->reject();
        }
        panel->findChild<QLineEdit*>("fileNameEdit")->setText(path);
        QMetaObject::invokeMethod(panel, "accept");
        if (!panel->isVisible()) timer->deleteLater();
        return;
      }
    });
    timer->start();
    QTimer::singleShot(10000, timer, [timer] { timer->deleteLater(); });
    return seen;
  }

  // The id of the window's family of that name.
  static std::string family_id(const CollectionWindow& window, const std::string& name) {
    const auto& families = window.model()->collection().families();
    const auto family = std::ranges::find(families, name, &core_services::Family::name);
    return family == families.end() ? "" : family->id;
  }

  static std::vector<std::string> family_names(const CollectionWindow& window) {
    std::vector<std::string> names;
    for (const auto& family : window.model()->collection().families()) names.push_back(family.name);
    std::ranges::sort(names);
    return names;
  }

  inline static int made_ = 0;
  fs::path folder_;
  std::shared_ptr<core_services::MemoryPreferences> defaults_ =
      std::make_shared<core_services::MemoryPreferences>();
  std::shared_ptr<QtScheduler> scheduler_ = std::make_shared<QtScheduler>();
  std::shared_ptr<Library> library_;
  std::shared_ptr<LibraryLink> link_;
  std::vector<std::unique_ptr<CollectionWindow>> windows_;
};

TEST_F(AppShellTest, AFirstLaunchOffersANewCollectionThatOpensInTheWindow) {
  CollectionWindow& window = open_window();
  WAIT_FOR(window.pane_area()->shown() == PaneArea::Shown::NoCollection, 5000);
  NoCollectionView& empty = *window.no_collection_view();
  EXPECT_TRUE(empty.new_collection_button()->isEnabled());
  EXPECT_TRUE(empty.deleted_button()->isHidden());
  EXPECT_TRUE(empty.reason()->isHidden());

  // The view takes the focus: Return asks for a new collection.
  WAIT_FOR(empty.new_collection_button()->hasFocus(), 5000);
  QTest::keyClick(empty.new_collection_button(), Qt::Key_Return);
  auto* sheet = static_cast<NewCollectionSheet*>(window.sheets()->sheet(Sheet::CreatingCollection));
  ASSERT_TRUE(sheet);
  // Nothing chosen: Create and the samples switch are off; the empty collection's card comes last.
  EXPECT_EQ(sheet->cards()->count(), 3);
  EXPECT_FALSE(sheet->create_button()->isEnabled());
  EXPECT_FALSE(sheet->samples_switch()->isEnabled());
  // Right with nothing chosen chooses the first card, the one holding the keyboard place; the next Right
  // the second.
  sheet->cards()->setFocus();
  sheet->cards()->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  QTest::keyClick(sheet->cards(), Qt::Key_Right);
  ASSERT_EQ(sheet->cards()->selectedItems().size(), 1);
  EXPECT_EQ(sheet->cards()->row(sheet->cards()->selectedItems().front()), 0);
  QTest::keyClick(sheet->cards(), Qt::Key_Right);
  EXPECT_EQ(sheet->cards()->row(sheet->cards()->selectedItems().front()), 1);
  sheet->choose(2);
  EXPECT_EQ(sheet->name_field()->text(), "");
  EXPECT_FALSE(sheet->create_button()->isEnabled());
  QTest::keyClicks(sheet->name_field(), "  My things ");
  EXPECT_TRUE(sheet->create_button()->isEnabled());
  QTest::mouseClick(sheet->create_button(), Qt::LeftButton);
  WAIT_FOR(window.model()->collection().id().has_value(), 10000);
  EXPECT_FALSE(window.sheets()->sheet(Sheet::CreatingCollection));
  ASSERT_EQ(library_->collections().size(), 1u);
  EXPECT_EQ(library_->collections().front().name, "My things");
  EXPECT_TRUE(window.model()->collection().families().empty());
  // The first family of an empty collection ranks first; without a model it is an empty family.
  WAIT_FOR(window.model()->collection().store() && !window.model()->rows().loading(), 5000);
  add_family(*window.model(), "Coins", std::nullopt, std::nullopt);
  WAIT_FOR(window.model()->collection().families().size() == 1, 5000);
  EXPECT_EQ(window.model()->collection().families().front().rank, 1);
  EXPECT_EQ(window.model()->collection().families().front().name, "Coins");
}

// Made by keys alone, a new collection leaves the keyboard on its cards, where Down chooses the first; not
// on the first control after the button that had it.
TEST_F(AppShellTest, ANewCollectionMadeByKeysLeavesTheKeyboardOnItsCards) {
  CollectionWindow& window = open_window();
  WAIT_FOR(window.pane_area()->shown() == PaneArea::Shown::NoCollection, 5000);
  NoCollectionView& empty = *window.no_collection_view();
  WAIT_FOR(empty.new_collection_button()->hasFocus(), 5000);
  QTest::keyClick(empty.new_collection_button(), Qt::Key_Return);
  auto* sheet = static_cast<NewCollectionSheet*>(window.sheets()->sheet(Sheet::CreatingCollection));
  ASSERT_TRUE(sheet);
  WAIT_FOR(sheet->cards()->hasFocus(), 5000);
  QTest::keyClick(sheet->cards(), Qt::Key_Right);
  ASSERT_TRUE(sheet->create_button()->isEnabled());
  QTest::keyClick(sheet->create_button(), Qt::Key_Space);
  AppModel& model = *window.model();
  WAIT_FOR(model.collection().id() && !model.rows().loading() && !model.rows().shown().empty() &&
               window.pane_area()->shown() == PaneArea::Shown::Panes,
           10000);
  QWidget* cards = window.pane_area()->pane(0)->cards();
  // The window comes back to the front once the sheet has gone, as a window manager brings it back.
  QApplication::setActiveWindow(&window);
  WAIT_FOR(cards->hasFocus(), 5000);
  QTest::keyClick(cards, Qt::Key_Down);
  WAIT_FOR(model.chosen().selected() == std::set<std::string>{model.rows().shown()[0].id}, 5000);
}

TEST_F(AppShellTest, EachModelMakesACollectionWithItsFamiliesAndItsSampleCards) {
  CollectionWindow& window = open_window();
  create_from_card(window, 0);
  EXPECT_EQ(family_names(window), (std::vector<std::string>{"Author", "Book"}));
  EXPECT_EQ(window.model()->collection_entry()->name, "Books");
  show_family(window, "Book");
  EXPECT_EQ(window.model()->rows().shown().size(), 2u);

  create_from_card(window, 1);
  EXPECT_EQ(family_names(window), (std::vector<std::string>{"Stamp"}));
  EXPECT_EQ(window.model()->collection_entry()->name, "Stamps");
  EXPECT_EQ(library_->collections().size(), 2u);
}

TEST_F(AppShellTest, TheSamplesSwitchDecidesOnTheSampleCards) {
  CollectionWindow& window = open_window();
  window.model()->sheets().show(Sheet::CreatingCollection, true);
  auto* sheet = static_cast<NewCollectionSheet*>(window.sheets()->sheet(Sheet::CreatingCollection));
  sheet->choose(0);
  EXPECT_TRUE(sheet->samples_switch()->isChecked());
  sheet->samples_switch()->click();
  sheet->create();
  WAIT_FOR(window.model()->collection().id() && !window.model()->rows().loading(), 10000);
  show_family(window, "Book");
  EXPECT_TRUE(window.model()->rows().shown().empty());
}

// The sheet opens with the keyboard in its grid and no card chosen, drawn or not: Return makes nothing.
TEST_F(AppShellTest, TheNewCollectionSheetOpensWithNothingChosen) {
  CollectionWindow& window = open_window();
  window.model()->sheets().show(Sheet::CreatingCollection, true);
  auto* sheet = static_cast<NewCollectionSheet*>(window.sheets()->sheet(Sheet::CreatingCollection));
  ASSERT_TRUE(sheet);
  QApplication::setActiveWindow(sheet);
  WAIT_FOR(sheet->cards()->hasFocus(), 5000);
  const auto nothing_chosen = [&] {
    EXPECT_TRUE(sheet->cards()->selectedItems().isEmpty());
    EXPECT_FALSE(sheet->form().chosen);
    EXPECT_FALSE(sheet->form().empty);
    EXPECT_EQ(sheet->name_field()->text(), "");
    EXPECT_FALSE(sheet->create_button()->isEnabled());
    EXPECT_FALSE(sheet->samples_switch()->isChecked());
    EXPECT_FALSE(sheet->samples_switch()->isEnabled());
  };
  nothing_chosen();
  // The card the keyboard is on is ringed in the accent, though nothing is chosen, and only while the grid
  // has the focus.
  QListWidget& cards = *sheet->cards();
  const auto ringed = [&](int row) {
    const QImage drawn = cards.viewport()->grab().toImage();
    const QRect at = cards.visualRect(cards.model()->index(row, 0));
    const int card_left =
        at.center().x() + 1 - static_cast<model_card::Delegate*>(cards.itemDelegate())->card_width() / 2;
    return drawn.pixelColor(card_left - 3, at.top() + 80) == cards.palette().color(QPalette::Highlight);
  };
  ASSERT_EQ(cards.currentRow(), 0);
  EXPECT_TRUE(ringed(0));
  EXPECT_FALSE(ringed(1));
  sheet->name_field()->setFocus();
  WAIT_FOR(!cards.hasFocus(), 5000);
  EXPECT_FALSE(ringed(0));
  cards.setFocus();
  WAIT_FOR(cards.hasFocus(), 5000);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_FALSE(window.model()->sheets().busy());
  EXPECT_TRUE(window.model()->sheets().shown(Sheet::CreatingCollection));
  nothing_chosen();

  // A space chooses the card the keyboard is on, drawn chosen; a second presentation starts afresh.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  ASSERT_EQ(sheet->cards()->selectedItems().size(), 1);
  EXPECT_EQ(sheet->cards()->row(sheet->cards()->selectedItems().front()), 0);
  EXPECT_EQ(sheet->name_field()->text(), "Books");
  EXPECT_TRUE(sheet->samples_switch()->isChecked());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  WAIT_FOR(!window.sheets()->sheet(Sheet::CreatingCollection), 5000);
  window.model()->sheets().show(Sheet::CreatingCollection, true);
  sheet = static_cast<NewCollectionSheet*>(window.sheets()->sheet(Sheet::CreatingCollection));
  ASSERT_TRUE(sheet);
  QApplication::setActiveWindow(sheet);
  nothing_chosen();
}

// The grid takes as many columns as its width holds at the cards' least width, the cards sharing the rest.
TEST_F(AppShellTest, TheNewCollectionGridFillsItsWidthWithColumns) {
  std::string index = "[";
  for (int model = 1; model <= 9; ++model)
    index += (model > 1 ? "," : "") + std::string(R"({"id":"m)") + std::to_string(model) +
             R"(","name":"Model )" + std::to_string(model) + R"("})";
  std::ofstream(folder_ / "resources/models/en/index.json") << index << "]";
  start_library();
  CollectionWindow& window = open_window();
  window.model()->sheets().show(Sheet::CreatingCollection, true);
  auto* sheet = static_cast<NewCollectionSheet*>(window.sheets()->sheet(Sheet::CreatingCollection));
  ASSERT_TRUE(sheet);
  sheet->show();
  QListWidget& cards = *sheet->cards();
  ASSERT_EQ(cards.count(), 10);
  const auto& looks = *static_cast<model_card::Delegate*>(cards.itemDelegate());
  for (const int width : {880, 640, 1130}) {
    SCOPED_TRACE(width);
    sheet->resize(width, 660);
    WAIT_FOR(cards.width() == width, 5000);
    QTest::qWait(50);
    const int bar = cards.verticalScrollBar()->isVisible() ? cards.verticalScrollBar()->width() : 0;
    const int room = cards.width() - bar - 2 * 24;
    int columns = 0;
    while (columns < cards.count() && cards.visualRect(cards.model()->index(columns, 0)).top() ==
                                          cards.visualRect(cards.model()->index(0, 0)).top())
      ++columns;
    const int card = looks.card_width();
    // No further column of the least width fits; the cards, 18 points apart, take the room up to their most.
    EXPECT_GT((columns + 1) * model_card::kWidth + columns * 18, room) << columns;
    EXPECT_LE(columns * card + (columns - 1) * 18, room) << columns;
    EXPECT_TRUE(card == model_card::kMostWidth || columns * (card + 1) + (columns - 1) * 18 > room) << card;
    // The row stands in the middle, 24 points or more from the grid's sides.
    const int left =
        cards.viewport()->x() + cards.visualRect(cards.model()->index(0, 0)).center().x() - card / 2;
    const int right = room + 2 * 24 - (left + columns * card + (columns - 1) * 18);
    EXPECT_GE(left, 23);
    EXPECT_NEAR(left, right, 2);
  }
  // The scroll bar stands while the cards run past the grid, and goes when the sheet holds them all.
  sheet->resize(640, 660);
  WAIT_FOR(cards.verticalScrollBar()->isVisible(), 5000);
  sheet->resize(880, 1400);
  WAIT_FOR(!cards.verticalScrollBar()->isVisible(), 5000);
}

TEST_F(AppShellTest, AModelCardLiftsUnderThePointerAndWearsTheAccentWhenChosen) {
  CollectionWindow& window = open_window();
  window.model()->sheets().show(Sheet::CreatingCollection, true);
  auto* sheet = static_cast<NewCollectionSheet*>(window.sheets()->sheet(Sheet::CreatingCollection));
  ASSERT_TRUE(sheet);
  sheet->show();
  QListWidget& cards = *sheet->cards();
  auto& looks = *static_cast<model_card::Delegate*>(cards.itemDelegate());
  const QModelIndex books = cards.model()->index(0, 0);
  const QModelIndex stamps = cards.model()->index(1, 0);
  EXPECT_EQ(cards.item(0)->data(Qt::AccessibleTextRole).toString().toStdString().find("Books, "), 0u);
  // The pointer's moves go straight to the list, whichever window the offscreen platform finds under them.
  const auto point_at = [&](QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, cards.viewport()->mapToGlobal(at), Qt::NoButton, {}, {});
    QApplication::sendEvent(cards.viewport(), &move);
  };

  point_at(cards.visualRect(stamps).center());
  WAIT_FOR(looks.hovered(stamps) == 1.0, 5000);
  EXPECT_EQ(looks.hovered(books), 0.0);
  point_at(cards.visualRect(books).center());
  QTest::mouseClick(cards.viewport(), Qt::LeftButton, {}, cards.visualRect(books).center());
  WAIT_FOR(looks.chosen(books) == 1.0 && looks.hovered(books) == 1.0 && looks.hovered(stamps) == 0.0, 5000);
  EXPECT_EQ(sheet->form().chosen->name, "Books");
  EXPECT_EQ(looks.chosen(stamps), 0.0);

  // The chosen card's border is the accent, three points wide; the other's a thin grey line.
  const QImage drawn = cards.viewport()->grab().toImage();
  const auto left_edge = [&](const QModelIndex& index) {
    const QRect at = cards.visualRect(index);
    return drawn.pixelColor(at.center().x() - looks.card_width() / 2 + 2, at.top() + 80);
  };
  EXPECT_EQ(left_edge(books), cards.palette().color(QPalette::Highlight));
  EXPECT_NE(left_edge(stamps), cards.palette().color(QPalette::Highlight));

  // Choosing with the keys moves the accent too, and a card the pointer leaves settles back.
  cards.setFocus();
  QTest::keyClick(&cards, Qt::Key_Right);
  WAIT_FOR(looks.chosen(stamps) == 1.0 && looks.chosen(books) == 0.0, 5000);
  // A screen reader hears each card as one item of its texts, the chosen one selected.
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&cards);
  ASSERT_GE(read->childCount(), 2);
  EXPECT_EQ(read->child(0)->text(QAccessible::Name).toStdString().find("Books, "), 0u);
  EXPECT_FALSE(read->child(0)->state().selected);
  EXPECT_TRUE(read->child(1)->state().selected);
  point_at(QPoint(cards.viewport()->width() - 2, cards.viewport()->height() - 2));
  WAIT_FOR(looks.hovered(books) == 0.0, 5000);
}

TEST_F(AppShellTest, ANewFamilyComesFromAModelOrEmpty) {
  CollectionWindow& window = open_window();
  create_from_card(window, 1);
  const double stamp_rank = window.model()->collection().families().front().rank;

  window.menus()->action("newFamily")->trigger();
  auto* sheet = static_cast<NewFamilySheet*>(window.sheets()->sheet(Sheet::CreatingFamily));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->name_field()->text(), "New family");
  sheet->choose("books/author");
  EXPECT_EQ(sheet->name_field()->text(), "Author");
  sheet->name_field()->setText("  Writers ");
  emit sheet->name_field()->textEdited(sheet->name_field()->text());
  sheet->create();
  WAIT_FOR(family_names(window).size() == 2, 5000);
  EXPECT_EQ(family_names(window), (std::vector<std::string>{"Stamp", "Writers"}));
  // The new family, shown, with the model's field for it; it ranks after the others.
  const auto& families = window.model()->collection().families();
  const auto writers = std::ranges::find(families, "Writers", &core_services::Family::name);
  EXPECT_EQ(writers->rank, stamp_rank + 1);
  WAIT_FOR(window.model()->rows().source() && window.model()->rows().source()->id == writers->id &&
               !window.model()->rows().loading(),
           5000);
  std::vector<std::string> labels;
  for (const auto& field : window.model()->collection().fields()) labels.push_back(field.label);
  EXPECT_EQ(labels, std::vector<std::string>{"Born"});

  window.model()->sheets().show(Sheet::CreatingFamily, true);
  sheet = static_cast<NewFamilySheet*>(window.sheets()->sheet(Sheet::CreatingFamily));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->form().chosen, "");  // every opening starts afresh
  sheet->create();
  WAIT_FOR(family_names(window).size() == 3, 5000);
  EXPECT_EQ(family_names(window), (std::vector<std::string>{"New family", "Stamp", "Writers"}));
}

TEST_F(AppShellTest, TheCollectionsSheetRenamesTrashesAndPutsBack) {
  CollectionWindow& window = open_window();
  create_from_card(window, 1);
  create_from_card(window, 0);
  window.menus()->action("manageCollections")->trigger();
  auto* sheet = static_cast<CollectionsSheet*>(window.sheets()->sheet(Sheet::ManagingCollections));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->rows()->count(), 2);
  const Library::CollectionEntry stamps = library_->collections().back();
  ASSERT_EQ(stamps.name, "Stamps");

  for (const std::string unchanged : {"Stamps", "   ", ""}) sheet->commit_rename(stamps, unchanged);
  EXPECT_EQ(library_->collections().back().name, "Stamps");
  sheet->commit_rename(stamps, "  Old stamps\t");
  WAIT_FOR(library_->collection_name(stamps.id) == "Old stamps", 5000);

  sheet->ask_deletion(library_->collections().back());
  auto* ask = qobject_cast<QMessageBox*>(sheet->open_dialog());
  ASSERT_TRUE(ask);
  ask->findChild<QPushButton*>("deleteCollection")->click();
  WAIT_FOR(library_->trashed_collections().size() == 1, 5000);
  // Listed, then the header, the trashed row and the explanation.
  WAIT_FOR(sheet->rows()->count() == 4, 5000);
  EXPECT_TRUE(sheet->rows()->findChild<QPushButton*>("putBack"));
  sheet->rows()->findChild<QPushButton*>("putBack")->click();
  WAIT_FOR(library_->trashed_collections().empty() && library_->collections().size() == 2, 5000);
  WAIT_FOR(sheet->rows()->count() == 2, 5000);

  // Trashing the collection the window shows closes it there.
  sheet->ask_deletion(*std::ranges::find_if(library_->collections(), [&](const auto& entry) {
    return entry.id == *window.model()->collection().id();
  }));
  qobject_cast<QMessageBox*>(sheet->open_dialog())->findChild<QPushButton*>("deleteCollection")->click();
  WAIT_FOR(!window.model()->collection().id(), 5000);
  QTest::mouseClick(sheet->new_collection_button(), Qt::LeftButton);
  WAIT_FOR(window.sheets()->sheet(Sheet::CreatingCollection) != nullptr, 5000);
  EXPECT_FALSE(window.sheets()->sheet(Sheet::ManagingCollections));
}

// The sheets from the keyboard alone: Tab walks them in reading order, Escape cancels, Return answers the
// default button, and a question before a deletion answers Cancel to Return.
TEST_F(AppShellTest, TheSheetsAnswerTheKeyboard) {
  CollectionWindow& window = open_window();
  const auto focused_after_tab = [] {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return QApplication::focusWidget();
  };
  window.model()->sheets().show(Sheet::CreatingCollection, true);
  auto* sheet = static_cast<NewCollectionSheet*>(window.sheets()->sheet(Sheet::CreatingCollection));
  ASSERT_TRUE(sheet);
  QApplication::setActiveWindow(sheet);
  sheet->cards()->setFocus();
  // A space chooses the card under the keyboard, which offers its sample cards.
  QTest::keyClick(sheet->cards(), Qt::Key_Space);
  EXPECT_EQ(focused_after_tab(), sheet->name_field());
  EXPECT_EQ(focused_after_tab(), sheet->samples_switch());
  QTest::keyClick(sheet, Qt::Key_Escape);
  WAIT_FOR(!window.sheets()->sheet(Sheet::CreatingCollection), 5000);
  EXPECT_FALSE(window.model()->sheets().shown(Sheet::CreatingCollection));

  // Arrow keys choose a card, and Return in the name creates the collection.
  window.model()->sheets().show(Sheet::CreatingCollection, true);
  sheet = static_cast<NewCollectionSheet*>(window.sheets()->sheet(Sheet::CreatingCollection));
  QApplication::setActiveWindow(sheet);
  sheet->cards()->setFocus();
  QTest::keyClick(sheet->cards(), Qt::Key_Right);
  EXPECT_EQ(sheet->name_field()->text().toStdString(),
            sheet->cards()->currentRow() == 0 ? "Books" : "Stamps");
  QTest::keyClick(sheet->name_field(), Qt::Key_Return);
  WAIT_FOR(window.model()->collection().id() && !window.model()->rows().loading(), 10000);
  EXPECT_FALSE(window.sheets()->sheet(Sheet::CreatingCollection));

  // The new family sheet creates on Return with its name as proposed.
  window.model()->sheets().show(Sheet::CreatingFamily, true);
  auto* family = static_cast<NewFamilySheet*>(window.sheets()->sheet(Sheet::CreatingFamily));
  ASSERT_TRUE(family);
  const std::size_t families = window.model()->collection().families().size();
  QApplication::setActiveWindow(family);
  QTest::keyClick(family->name_field(), Qt::Key_Return);
  WAIT_FOR(window.model()->collection().families().size() == families + 1, 5000);

  // Return before a deletion keeps the collection; Escape closes the collections sheet.
  window.model()->sheets().show(Sheet::ManagingCollections, true);
  auto* collections = static_cast<CollectionsSheet*>(window.sheets()->sheet(Sheet::ManagingCollections));
  ASSERT_TRUE(collections);
  collections->ask_deletion(library_->collections().front());
  auto* ask = qobject_cast<QMessageBox*>(collections->open_dialog());
  ASSERT_TRUE(ask);
  EXPECT_NE(ask->defaultButton(), ask->findChild<QPushButton*>("deleteCollection"));
  QApplication::setActiveWindow(ask);
  QTest::keyClick(ask, Qt::Key_Return);
  WAIT_FOR(!collections->open_dialog(), 5000);
  EXPECT_TRUE(library_->trashed_collections().empty());
  QApplication::setActiveWindow(collections);
  QTest::keyClick(collections, Qt::Key_Escape);
  WAIT_FOR(!window.model()->sheets().shown(Sheet::ManagingCollections), 5000);
}

TEST_F(AppShellTest, TheCollectionsSubmenuMarksTheWindowsCollectionAndOffersTheOthers) {
  CollectionWindow& window = open_window();
  create_from_card(window, 0);
  create_from_card(window, 1);
  // Every collection in the library's order, not the most recent first.
  QMenu* menu = window.menus()->collections_menu();
  std::vector<std::pair<std::string, bool>> items;
  QMenu* others = nullptr;
  for (QAction* item : menu->actions()) {
    if (item->menu())
      others = item->menu();
    else if (!item->isSeparator())
      items.emplace_back(item->text().toStdString(), item->isChecked());
  }
  EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{{"Books", false}, {"Stamps", true}}));
  ASSERT_TRUE(others);
  ASSERT_EQ(others->actions().size(), 1);
  EXPECT_EQ(others->actions().front()->text(), "Books");
  EXPECT_TRUE(window.menus()->action("newWindow")->isEnabled());

  // Choosing the other collection opens it in this window, as no other window shows it.
  menu->actions()[0]->trigger();
  WAIT_FOR(window.model()->collection_entry() && window.model()->collection_entry()->name == "Books", 5000);
  EXPECT_TRUE(window.menus()->collections_menu()->actions()[0]->isChecked());
}

TEST_F(AppShellTest, TheMenuBarsKeysActOnTheWindow) {
  CollectionWindow& window = open_window();
  WAIT_FOR(window.pane_area()->shown() == PaneArea::Shown::NoCollection, 5000);
  // With no collection only what needs none is usable.
  EXPECT_FALSE(window.menus()->action("newFamily")->isEnabled());
  EXPECT_FALSE(window.menus()->action("manageCollections")->isEnabled());
  EXPECT_FALSE(window.menus()->action("newWindow")->isEnabled());
  EXPECT_FALSE(window.menus()->action("addFromWeb")->isEnabled());
  EXPECT_TRUE(window.menus()->action("about")->isEnabled());

  create_from_card(window, 0);
  show_family(window, "Book");
  QApplication::setActiveWindow(&window);
  window.table()->setFocus();
  QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
  EXPECT_WAIT_FOR(window.search_field()->hasFocus(), 5000);

  const auto cards = window.model()->rows().shown().size();
  QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
  WAIT_FOR(window.model()->rows().shown().size() == cards + 1, 5000);

  int quits = 0;
  window.menus()->quit = [&] { ++quits; };
  QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quits, 1);
  QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
  WAIT_FOR(!window.isVisible(), 5000);
}

// Ctrl+N over the cards of two families asks which, under a heading the menu is wide enough to show whole.
TEST_F(AppShellTest, TheNewCardsFamilyChoiceShowsItsHeadingWhole) {
  CollectionWindow& window = open_window();
  create_from_card(window, 0);
  WAIT_FOR(window.model()->rows().source() && window.model()->rows().source()->kind == SourceKind::All &&
               !window.model()->rows().loading(),
           5000);
  // The choice runs a menu of its own: it is read, then closed, from inside that menu's loop.
  QString heading;
  int width = 0;
  int needed = 0;
  QTimer reader;
  reader.setInterval(20);
  QObject::connect(&reader, &QTimer::timeout, [&] {
    auto* families = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!families || families->objectName() != "newCardFamilies") return;
    QAction* first = families->actions().front();
    heading = first->text();
    width = families->actionGeometry(first).width();
    // Fusion, the style here, draws a heading 5 points in from each side of its line.
    needed = QFontMetrics(first->font()).horizontalAdvance(heading) + 2 * 5;
    reader.stop();
    families->close();
  });
  reader.start();
  QApplication::setActiveWindow(&window);
  window.table()->setFocus();
  QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
  WAIT_FOR(!reader.isActive(), 5000);
  EXPECT_EQ(heading.toStdString(), "New card in the family");
  EXPECT_GE(width, needed);
}

TEST_F(AppShellTest, TheToolbarAndTheStatusBarFollowTheWindow) {
  CollectionWindow& window = open_window();
  WindowToolbar& toolbar = *window.toolbar();
  WAIT_FOR(window.pane_area()->shown() == PaneArea::Shown::NoCollection, 5000);
  // No source: no new-card item, no search field, no card pane nor its items, no split button.
  for (QWidget* item :
       std::initializer_list<QWidget*>{toolbar.new_card(), window.search_field(), toolbar.edit(),
                                       toolbar.card_pane(), toolbar.empty_trash()})
    EXPECT_FALSE(toolbar.shows(item));
  EXPECT_TRUE(window.status_row()->split()->isHidden());
  EXPECT_EQ(window.picker()->text(), "No collection");

  create_from_card(window, 0);  // two families: the whole collection is shown
  WAIT_FOR(toolbar.shows(toolbar.new_card()), 5000);
  EXPECT_TRUE(toolbar.shows(window.search_field()));
  EXPECT_FALSE(toolbar.shows(toolbar.empty_trash()));
  EXPECT_TRUE(toolbar.shows(toolbar.edit()));
  EXPECT_EQ(seen_text(*toolbar.new_card()->menu()->actions().front()), "New card\u2026");
  EXPECT_EQ(toolbar.card_pane()->text(), "Hide card");
  EXPECT_FALSE(toolbar.open_in_panel()->isEnabled());
  // The help texts name this keyboard's shortcuts.
  EXPECT_EQ(toolbar.card_pane()->toolTip(), "Hide the card, to leave room for the list (Ctrl+Alt+I)");
  EXPECT_EQ(toolbar.open_in_panel()->toolTip(), "Open the chosen card in a floating panel (Ctrl+O)");
  EXPECT_EQ(window.search_field()->toolTip(), "Search the list (Ctrl+F)");
  EXPECT_FALSE(window.status_row()->split()->isHidden());
  EXPECT_EQ(window.status_row()->split()->toolTip(), "Split the list");
  EXPECT_EQ(window.picker()->text(), "Books");

  // Hiding the card takes the edit button away with the pane, for this source only.
  toolbar.card_pane()->click();
  WAIT_FOR(toolbar.card_pane()->text() == "Show card", 5000);
  EXPECT_EQ(toolbar.card_pane()->toolTip(), "Show the chosen card (Ctrl+Alt+I)");
  EXPECT_FALSE(toolbar.shows(toolbar.edit()));
  show_family(window, "Book");
  EXPECT_EQ(toolbar.card_pane()->text(), "Hide card");
  EXPECT_EQ(seen_text(*toolbar.new_card()->menu()->actions().front()), "New card");

  window.model()->set_sidebar_selection(SidebarItem{SidebarKind::Trash, ""});
  WAIT_FOR(toolbar.shows(toolbar.empty_trash()) && !window.model()->rows().loading(), 5000);
  EXPECT_FALSE(toolbar.empty_trash()->isEnabled());  // nothing in the trash
  EXPECT_TRUE(toolbar.shows(toolbar.new_card()));
}

// The status bar stands under the cards alone, between the sidebar and the card pane, while there is a
// source or a status; the erased fields, in the card area's place, have neither it nor the cards' items.
TEST_F(AppShellTest, TheStatusBarStandsUnderTheCardsAndNotUnderTheErasedFields) {
  CollectionWindow& window = open_window();
  WindowToolbar& toolbar = *window.toolbar();
  StatusRow& bar = *window.status_row();
  WAIT_FOR(window.pane_area()->shown() == PaneArea::Shown::NoCollection, 5000);
  EXPECT_TRUE(bar.isHidden());

  create_from_card(window, 0);
  show_family(window, "Book");
  WAIT_FOR(bar.isVisible(), 5000);
  QWidget* pane = window.findChild<QWidget*>("cardPane");
  ASSERT_TRUE(pane && pane->isVisible());
  const auto left_of = [&](QWidget* widget) { return widget->mapTo(&window, QPoint(0, 0)).x(); };
  EXPECT_GE(left_of(&bar), left_of(window.sidebar()) + window.sidebar()->width());
  EXPECT_LE(left_of(&bar) + bar.width(), left_of(pane));
  EXPECT_EQ(left_of(&bar), left_of(window.pane_area()));
  EXPECT_EQ(bar.width(), window.pane_area()->width());

  const std::vector<QWidget*> items{toolbar.new_card(), window.search_field(), toolbar.edit(),
                                    toolbar.card_pane(), toolbar.open_in_panel()};
  const auto top_of = [&](QWidget* widget) { return widget->mapTo(&window, QPoint(0, 0)).y(); };
  const int sidebar_top = top_of(window.sidebar());
  window.model()->set_sidebar_selection(SidebarItem{SidebarKind::ErasedFields, ""});
  WAIT_FOR(window.erased_fields_view()->isVisible(), 5000);
  // The sidebar stays in its place under a toolbar with nothing to show.
  QApplication::processEvents();
  EXPECT_EQ(top_of(window.sidebar()), sidebar_top);
  EXPECT_FALSE(window.model()->writing().status().empty());
  for (QWidget* item : items) EXPECT_FALSE(toolbar.shows(item)) << item->objectName().toStdString();
  EXPECT_FALSE(bar.isVisible());
  show_family(window, "Book");
  for (QWidget* item : items) EXPECT_TRUE(toolbar.shows(item)) << item->objectName().toStdString();
  EXPECT_TRUE(bar.isVisible());
}

// Several chosen cards: the edit button says it opens their edition, and the open-in-panel button beside it,
// which would say the same, shows its symbol alone, as the card switch does, their words in their tooltips.
TEST_F(AppShellTest, TheToolbarWritesTheEditionOfSeveralCardsOnce) {
  CollectionWindow& window = open_window();
  WindowToolbar& toolbar = *window.toolbar();
  create_from_card(window, 0);
  show_family(window, "Book");
  const auto& shown = window.model()->rows().shown();
  ASSERT_GE(shown.size(), 2u);
  window.model()->set_selected_cards({shown[0].id, shown[1].id});
  const QString several = QString::fromStdString(phrases::without_access_key(phrases::multi_edit_chosen(2)));
  WAIT_FOR(toolbar.edit()->text() == several, 5000);
  const auto written = [&] {
    QStringList texts;
    for (QToolButton* button : toolbar.findChildren<QToolButton*>())
      if (toolbar.shows(button) && button->toolButtonStyle() != Qt::ToolButtonIconOnly)
        texts << button->text();
    return texts;
  };
  EXPECT_EQ(written().count(several), 1) << written().join(", ").toStdString();
  EXPECT_EQ(toolbar.open_in_panel()->toolTip(), several + " (Ctrl+O)");
  EXPECT_FALSE(written().contains(toolbar.card_pane()->text()));
  EXPECT_EQ(toolbar.card_pane()->toolTip(), "Hide the card, to leave room for the list (Ctrl+Alt+I)");
}

// Ctrl+N where two families could take the card: the choice of family opens under the toolbar's New card
// item, wherever the pointer is.
TEST_F(AppShellTest, CtrlNAsksForTheFamilyUnderTheNewCardItem) {
  CollectionWindow& window = open_window();
  create_from_card(window, 0);  // two families: the whole collection is shown
  QToolButton& item = *window.toolbar()->new_card();
  WAIT_FOR(window.toolbar()->shows(&item), 5000);
  QCursor::setPos(window.mapToGlobal(QPoint(window.width() - 20, window.height() - 20)));
  // The menu runs a loop of its own: a timer looks at it from within.
  QPoint opened_at(-1, -1);
  QTimer looking;
  QObject::connect(&looking, &QTimer::timeout, &window, [&] {
    QWidget* menu = QApplication::activePopupWidget();
    if (!menu) return;
    looking.stop();
    EXPECT_EQ(menu->objectName(), "newCardFamilies");
    opened_at = menu->pos();
    menu->close();
  });
  looking.start(10);
  QApplication::setActiveWindow(&window);
  window.table()->setFocus();
  QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
  WAIT_FOR(opened_at != QPoint(-1, -1), 5000);
  const QPoint under = item.mapToGlobal(QPoint(0, item.height()));
  EXPECT_EQ(std::pair(opened_at.x(), opened_at.y()), std::pair(under.x(), under.y()));
  WAIT_FOR(!window.model()->sheets().shown(Sheet::ChoosingNewCardFamily), 5000);
}

// The chosen row of the sidebar draws its icon as its text, in the chosen row's text colour: nothing on it
// stays dark over the accent it has with the focus.
TEST_F(AppShellTest, TheChosenSidebarRowDrawsItsIconInTheChosenTextColour) {
  CollectionWindow& window = open_window();
  create_from_card(window, 0);
  SidebarView& sidebar = *window.sidebar();
  const QModelIndex all = sidebar.tree()->find("All cards");
  sidebar.setCurrentIndex(all);
  WAIT_FOR(window.model()->rows().source() && window.model()->rows().source()->kind == SourceKind::All, 5000);
  ASSERT_TRUE(sidebar.selectionModel()->isSelected(all));
  window.activateWindow();
  sidebar.setFocus(Qt::TabFocusReason);
  WAIT_FOR(sidebar.hasFocus(), 5000);
  const QImage drawn = sidebar.viewport()->grab().toImage();
  const QRect row = sidebar.visualRect(all).intersected(drawn.rect());
  const QColor text = sidebar.palette().color(QPalette::Text);
  int dark = 0;
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left(); x <= row.right(); ++x)
      if (std::abs(qGray(drawn.pixel(x, y)) - qGray(text.rgb())) < 40) ++dark;
  EXPECT_EQ(dark, 0);
}

TEST_F(AppShellTest, ThePickerAndThePlusMenuReachTheCollectionsAndTheSheets) {
  CollectionWindow& window = open_window();
  // With no collection only "New collection…" of the plus menu is usable.
  QMenu* plus = window.sidebar_footer()->plus_menu();
  emit plus->aboutToShow();
  std::vector<std::pair<std::string, bool>> entries;
  for (QAction* entry : plus->actions())
    if (!entry->isSeparator()) entries.emplace_back(seen_text(*entry), entry->isEnabled());
  EXPECT_EQ(entries,
            (std::vector<std::pair<std::string, bool>>{{"New family…", false}, {"New collection…", true}}));

  create_from_card(window, 1);
  create_from_card(window, 0);
  QMenu* menu = window.picker()->filled_menu();
  EXPECT_TRUE(menu->actions()[0]->text().startsWith("Books"));
  // A screen reader hears the collection's name alone; its count stands in a column of its own.
  menu->popup(window.mapToGlobal(QPoint(20, 20)));
  QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(menu);
  ASSERT_TRUE(reading && reading->childCount() > 0);
  EXPECT_EQ(reading->child(0)->text(QAccessible::Name), menu->actions()[0]->text());
  EXPECT_FALSE(menu->actions()[0]->text().contains(QLatin1Char('\t')));
  EXPECT_FALSE(menu->actions()[0]->property("quillexCount").toString().isEmpty());
  menu->close();
  EXPECT_TRUE(menu->actions()[0]->isChecked());
  EXPECT_FALSE(menu->actions()[1]->isChecked());
  const QList<QAction*> items = menu->actions();
  const auto manage =
      std::ranges::find_if(items, [](QAction* a) { return seen_text(*a) == "Manage collections…"; });
  ASSERT_NE(manage, items.end());
  (*manage)->trigger();
  EXPECT_TRUE(window.sheets()->sheet(Sheet::ManagingCollections));
  window.sheets()->sheet(Sheet::ManagingCollections)->reject();
  EXPECT_FALSE(window.model()->sheets().shown(Sheet::ManagingCollections));

  emit plus->aboutToShow();
  EXPECT_TRUE(plus->actions().front()->isEnabled());
  EXPECT_GE(plus->actions().size(), 5);  // the family, the two lists, the folder, then the collection
  plus->actions().front()->trigger();
  EXPECT_TRUE(window.sheets()->sheet(Sheet::CreatingFamily));
}

TEST_F(AppShellTest, TheSidebarShowsAllCardsAndItsSectionsAndAFamilysRowMenuRenamesAndRecolours) {
  CollectionWindow& window = open_window();
  create_from_card(window, 0);
  const auto& families = window.model()->collection().families();
  const auto book = *std::ranges::find(families, "Book", &core_services::Family::name);
  SidebarView& sidebar = *window.sidebar();
  SidebarTree& tree = *sidebar.tree();
  // Two families: their section under the all-cards row, whose menu then customises no family.
  std::vector<std::string> rows;
  const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
    for (int row = 0; row < tree.rowCount(parent); ++row) {
      rows.push_back(tree.index(row, 0, parent).data().toString().toStdString());
      walk(tree.index(row, 0, parent));
    }
  };
  walk({});
  EXPECT_EQ(rows, (std::vector<std::string>{"All cards", "Families", "Book", "Author", "Lists", "Trash"}));
  EXPECT_FALSE(tree.flags(tree.find("Families")) & Qt::ItemIsSelectable);
  // Down from the all-cards row goes to the first family, over its header; Up comes back over it.
  sidebar.setCurrentIndex(tree.find("All cards"));
  sidebar.setFocus();
  QTest::keyClick(&sidebar, Qt::Key_Down);
  EXPECT_EQ(sidebar.currentIndex(), tree.find("Book"));
  QTest::keyClick(&sidebar, Qt::Key_Up);
  EXPECT_EQ(sidebar.currentIndex(), tree.find("All cards"));
  WAIT_FOR(window.model()->rows().source() && window.model()->rows().source()->kind == SourceKind::All, 5000);
  // A right click on a row opens its menu and leaves the window on what it showed.
  QTest::mouseClick(sidebar.viewport(), Qt::RightButton, {},
                    sidebar.visualRect(tree.find("Author")).center());
  QCoreApplication::processEvents();
  EXPECT_EQ(sidebar.currentIndex(), tree.find("All cards"));
  EXPECT_EQ(window.model()->rows().source()->kind, SourceKind::All);
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  QMenu* menu = sidebar.menu_for(tree.find("All cards"));
  const auto entry = [&](const std::string& text) -> QAction* {
    for (QAction* action : menu->actions())
      if (seen_text(*action) == text) return action;
    return nullptr;
  };
  EXPECT_TRUE(entry("Publish the Site\u2026"));
  EXPECT_FALSE(entry("Customise \u201cBook\u201d cards\u2026"));

  menu = sidebar.menu_for(tree.find("Book"));
  ASSERT_TRUE(entry("Customise \u201cBook\u201d cards\u2026"));
  EXPECT_TRUE(entry("Customise \u201cBook\u201d cards\u2026")->isEnabled());

  // The rename dialog is the window's: Escape renames nothing, Return renames with the name trimmed.
  const auto rename = [&](const QString& typed, int key) {
    menu = sidebar.menu_for(tree.find("Book"));
    ASSERT_TRUE(entry("Rename\u2026"));
    entry("Rename\u2026")->trigger();
    QDialog* dialog = window.sheets()->family_rename();
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>();
    EXPECT_EQ(field->text(), "Book");
    field->selectAll();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, static_cast<Qt::Key>(key));
    WAIT_FOR(!window.sheets()->family_rename(), 5000);
    EXPECT_FALSE(window.model()->part<FamilyRenaming>().renaming());
  };
  rename("Novel", Qt::Key_Escape);
  rename("   ", Qt::Key_Return);
  EXPECT_EQ(family_names(window), (std::vector<std::string>{"Author", "Book"}));
  rename("  Novel ", Qt::Key_Return);
  WAIT_FOR(family_names(window) == (std::vector<std::string>{"Author", "Novel"}), 5000);
  // A rename asked of a family whose collection the window lets go of closes with it.
  window.model()->part<FamilyRenaming>().ask(book);
  ASSERT_TRUE(window.sheets()->family_rename());
  window.model()->part<FamilyRenaming>().cancel();
  WAIT_FOR(!window.sheets()->family_rename(), 5000);

  // Its icon: the picker opens beside the row, and each choice is written at once.
  menu = sidebar.menu_for(tree.find("Novel"));
  ASSERT_TRUE(entry("Change icon\u2026"));
  entry("Change icon\u2026")->trigger();
  IconPicker* picker = sidebar.icon_picker();
  ASSERT_TRUE(picker);
  WAIT_FOR(picker->isVisible(), 5000);
  EXPECT_TRUE(picker->isAncestorOf(QApplication::focusWidget())) << "the keyboard starts in the picker";
  auto* star = picker->findChild<QAbstractButton*>("icon:star");
  ASSERT_TRUE(star);
  // Each cell of the symbols and each colour is heard by its name, and whether it is the one chosen.
  for (QAbstractButton* cell : picker->findChildren<QAbstractButton*>(QRegularExpression("^(icon|color):"))) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(cell);
    EXPECT_FALSE(read->text(QAccessible::Name).isEmpty()) << cell->objectName().toStdString();
    EXPECT_TRUE(read->state().checkable) << cell->objectName().toStdString();
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(star)->text(QAccessible::Name), "Star");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(picker->findChild<QAbstractButton*>("color:gray"))
                ->text(QAccessible::Name),
            "Grey");
  star->click();
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(star)->state().checked);
  WAIT_FOR(std::ranges::any_of(
               window.model()->collection().families(),
               [](const auto& family) { return family.icon == std::optional<std::string>("star"); }),
           5000);
  picker->close();

  menu = sidebar.menu_for(tree.find("Novel"));
  ASSERT_TRUE(entry("New family\u2026"));
  entry("New family\u2026")->trigger();
  EXPECT_TRUE(window.sheets()->sheet(Sheet::CreatingFamily));
}

// On a dark palette a family given a deep colour (indigo) still shows its mark in the sidebar.
TEST_F(AppShellTest, OnADarkPaletteAFamilysDeepColourStaysVisibleInTheSidebar) {
  const QPalette before = QApplication::palette();
  QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  QApplication::setPalette(dark);
  {
    CollectionWindow& window = open_window();
    create_from_card(window, 0);
    SidebarView& sidebar = *window.sidebar();
    SidebarTree& tree = *sidebar.tree();
    WAIT_FOR(tree.find("Book").isValid(), 5000);
    QMenu* menu = sidebar.menu_for(tree.find("Book"));
    QAction* change = nullptr;
    for (QAction* action : menu->actions())
      if (seen_text(*action) == "Change icon\u2026") change = action;
    ASSERT_TRUE(change);
    change->trigger();
    IconPicker* picker = sidebar.icon_picker();
    ASSERT_TRUE(picker);
    WAIT_FOR(picker->isVisible(), 5000);
    picker->findChild<QAbstractButton*>("color:indigo")->click();
    WAIT_FOR(std::ranges::any_of(
                 window.model()->collection().families(),
                 [](const auto& family) { return family.color == std::optional<std::string>("indigo"); }),
             5000);
    picker->close();
    const QImage mark = tree.find("Book").data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    QColor strongest(0, 0, 0, 0);
    for (int y = 0; y < mark.height(); ++y)
      for (int x = 0; x < mark.width(); ++x)
        if (const QColor pixel = mark.pixelColor(x, y); pixel.alpha() > strongest.alpha()) strongest = pixel;
    EXPECT_GE(contrast_over(strongest, sidebar.palette().color(QPalette::Base)), 3.0)
        << strongest.name().toStdString();
  }
  QApplication::setPalette(before);
}

// A section folded or unfolded by its keys is heard as the row's expanded state and in words; the sections
// opened again as they were by a new reading of the lists are not heard, and a folded one stays folded.
TEST_F(AppShellTest, FoldingASidebarSectionIsHeardAndItsReopeningByTheWindowIsNot) {
  CollectionWindow& window = open_window();
  create_from_card(window, 0);
  SidebarView& sidebar = *window.sidebar();
  SidebarTree& tree = *sidebar.tree();
  WAIT_FOR(tree.find("Book").isValid(), 5000);
  sidebar.setCurrentIndex(tree.find("Book"));
  sidebar.setFocus();
  testing::HeardEvents heard;
  const auto expanded_states = [&] {
    std::vector<std::string> told;
    for (const auto& event : heard.of(QAccessible::StateChanged))
      if (event.changed.expanded) told.push_back(event.name.toStdString());
    return told;
  };
  QTest::keyClick(&sidebar, Qt::Key_Left);
  EXPECT_EQ(sidebar.currentIndex(), tree.find("Families"));
  EXPECT_TRUE(heard.announced().empty()) << "reaching the section folds nothing";
  QTest::keyClick(&sidebar, Qt::Key_Left);
  EXPECT_FALSE(sidebar.isExpanded(tree.find("Families")));
  QTest::keyClick(&sidebar, Qt::Key_Right);
  EXPECT_TRUE(sidebar.isExpanded(tree.find("Families")));
  QTest::keyClick(&sidebar, Qt::Key_Left);
  EXPECT_EQ(expanded_states(), (std::vector<std::string>{"Families", "Families", "Families"}));
  EXPECT_EQ(heard.announced(),
            (std::vector<std::string>{"Families, collapsed", "Families, expanded", "Families, collapsed"}));

  // Shown from the all-cards row, outside the folded section, the lists are read again with a new one.
  QTest::mouseClick(sidebar.viewport(), Qt::LeftButton, {},
                    sidebar.visualRect(tree.find("All cards")).center());
  WAIT_FOR(window.model()->rows().source() && window.model()->rows().source()->kind == SourceKind::All, 5000);
  heard.clear();
  AppModel& model = *window.model();
  CardList list = model.collection().new_list(model::lists::ListKind::Simple);
  list.name = "To read";
  model.lists().save_list(list, std::nullopt, false);
  WAIT_FOR(tree.find("To read").isValid(), 5000);
  EXPECT_TRUE(sidebar.isExpanded(tree.find("Lists")));
  EXPECT_FALSE(sidebar.isExpanded(tree.find("Families")));
  EXPECT_EQ(expanded_states(), std::vector<std::string>{});
  EXPECT_EQ(heard.announced(), std::vector<std::string>{});
}

// "Add from the Web…" opens the sheet on the family the window shows or the row names: from the Collection
// menu and its key, from the all-cards row of a collection whose one family has no row of its own, and from
// a family's row not shown yet. With the builder open it is not offered.
TEST_F(AppShellTest, AddFromTheWebOpensTheSheetOnItsFamilyFromTheMenuTheKeyAndTheRows) {
  CollectionWindow& window = open_window();
  create_from_card(window, 1);  // Stamps: one family, so no family rows
  AppModel& model = *window.model();
  const std::string stamp = family_id(window, "Stamp");
  const auto sheet_family = [&]() -> std::string {
    auto* sheet = dynamic_cast<WebAddSheet*>(window.sheets()->sheet(Sheet::AddingFromWeb));
    return sheet ? sheet->state().sources().family_id() : "";
  };
  const auto close_sheet = [&] {
    window.sheets()->sheet(Sheet::AddingFromWeb)->reject();
    return QTest::qWaitFor([&] { return !model.sheets().shown(Sheet::AddingFromWeb); }, 5000);
  };
  QApplication::setActiveWindow(&window);
  window.table()->setFocus();
  QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  WAIT_FOR(sheet_family() == stamp, 5000);
  ASSERT_TRUE(close_sheet());
  choose_in_menu_bar(window, "menu.collection", "addFromWeb");
  WAIT_FOR(sheet_family() == stamp, 5000);
  ASSERT_TRUE(close_sheet());
  QMenu* menu = row_menu(*window.sidebar(), "All cards");
  ASSERT_TRUE(menu);
  click(menu, item_named(menu, "rowAddFromWeb"));
  WAIT_FOR(sheet_family() == stamp, 5000);
  ASSERT_TRUE(close_sheet());

  create_from_card(window, 0);  // Books: Book and Author
  show_family(window, "Book");
  menu = row_menu(*window.sidebar(), "Author");
  ASSERT_TRUE(menu);
  click(menu, item_named(menu, "rowAddFromWeb"));
  WAIT_FOR(sheet_family() == family_id(window, "Author"), 5000);
  EXPECT_EQ(model.collection().family()->name, "Author");
  ASSERT_TRUE(close_sheet());

  model.part<Builder>().start_building(std::nullopt);
  ASSERT_TRUE(model.sheets().shown(Sheet::Building));
  EXPECT_FALSE(window.menus()->action("addFromWeb")->isEnabled());
  QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::processEvents();
  EXPECT_FALSE(model.sheets().shown(Sheet::AddingFromWeb));
}

// The menus of the all-cards, family and list rows begin with "New card…" and "Add from the Web…"; the new
// card of a row not shown is made once the window shows that row.
TEST_F(AppShellTest, TheRowsMenusBeginWithTheCardCommandsWhichShowTheRowFirst) {
  CollectionWindow& window = open_window();
  create_from_card(window, 0);
  AppModel& model = *window.model();
  CardList list = model.collection().new_list(model::lists::ListKind::Simple);
  list.name = "To read";
  model.lists().save_list(list, std::nullopt, false);
  SidebarView& sidebar = *window.sidebar();
  WAIT_FOR(sidebar.tree()->find("To read").isValid(), 5000);
  const auto head = [&](const char* row) {
    std::vector<std::string> entries;
    for (QAction* entry : sidebar.menu_for(sidebar.tree()->find(row))->actions())
      if (entries.size() < 3) entries.push_back(entry->isSeparator() ? "-" : seen_text(*entry));
    return entries;
  };
  for (const char* row : {"All cards", "Book", "Author", "To read"})
    EXPECT_EQ(head(row), (std::vector<std::string>{"New card\u2026", "Add from the Web\u2026", "-"})) << row;
  EXPECT_EQ(head("Trash").front(), "Empty the trash\u2026");

  show_family(window, "Book");
  QMenu* menu = row_menu(sidebar, "Author");
  ASSERT_TRUE(menu);
  click(menu, item_named(menu, "rowNewCard"));
  WAIT_FOR(model.rows().source() == (Source{SourceKind::Family, family_id(window, "Author")}) &&
               model.rows().all().size() == 1 && model.chosen().lead() == model.rows().all()[0].id,
           5000);
}

// The picker offers the collection's import and export beside the Import / Export submenu, and each item
// opens its panel or sheet; so does the all-cards row's export.
TEST_F(AppShellTest, ThePickersImportAndExportItemsOpenTheirPanelsAndSheets) {
  fs::copy_file(fs::path(QUILLEX_TEST_RESOURCES) / "import-formats.json",
                folder_ / "resources" / "import-formats.json");
  CollectionWindow& window = open_window();
  create_from_card(window, 1);
  const auto entries = [](QMenu* menu) {
    std::vector<std::string> texts;
    for (QAction* entry : menu->actions()) texts.push_back(entry->isSeparator() ? "-" : seen_text(*entry));
    return texts;
  };
  QMenu* menu = window.picker()->filled_menu();
  std::vector<std::string> shown = entries(menu);
  shown.erase(shown.begin(), std::ranges::find(shown, "New collection\u2026"));
  EXPECT_EQ(shown,
            (std::vector<std::string>{"New collection\u2026", "Import a Collection (.quillex)\u2026",
                                      "Export \u201cStamps\u201d (.quillex)\u2026", "Import / Export", "-",
                                      "Manage collections\u2026", "Appearance of \u201cStamps\u201d\u2026"}));
  EXPECT_EQ(entries(item_named(menu, "importExport")->menu()),
            (std::vector<std::string>{"Import a CSV\u2026", "Import from Another App\u2026", "-",
                                      "Export \u201cStamps\u201d as CSV\u2026"}));

  ArchiveSheets& exchange = *window.exchange();
  const QString file = QString::fromStdString((folder_ / "Stamps.quillex").string());
  auto panel = answer_panel(file);
  choose_in_picker(window, "exportArchive");
  EXPECT_TRUE(panel->shown && panel->saving);
  EXPECT_EQ(panel->types, QStringList{"Quillex collection (*.quillex)"});
  WAIT_FOR(exchange.notice(), 10000);
  EXPECT_EQ(exchange.notice()->text(), "\u201cStamps\u201d has been exported.");
  exchange.notice()->done(QMessageBox::Cancel);
  WAIT_FOR(!exchange.notice(), 5000);

  panel = answer_panel(file);
  choose_in_picker(window, "importArchive");
  // The import's open panel opens beside the window, not in a loop of its own.
  WAIT_FOR(panel->shown, 5000);
  EXPECT_FALSE(panel->saving);
  // Each panel names its files' type, as the desktop does.
  EXPECT_EQ(panel->types, QStringList{"Quillex collection (*.quillex)"});
  WAIT_FOR(exchange.preview_sheet(), 10000);
  exchange.preview_sheet()->reject();
  WAIT_FOR(!exchange.preview_sheet(), 5000);

  panel = answer_panel("");
  choose_in_picker(window, "importCsv", "importExport");
  WAIT_FOR(panel->shown, 5000);
  ASSERT_EQ(panel->types.size(), 1);
  EXPECT_TRUE(panel->types.front().startsWith("CSV (Spreadsheet) (*.csv "))
      << panel->types.front().toStdString();
  WAIT_FOR(!window.findChild<QFileDialog*>("importPanel"), 5000);
  choose_in_picker(window, "importOther", "importExport");
  WAIT_FOR(exchange.import_sheet(), 5000);
  exchange.import_sheet()->reject();
  WAIT_FOR(!exchange.import_sheet(), 5000);
  choose_in_picker(window, "exportCsv", "importExport");
  WAIT_FOR(exchange.csv_export_sheet(), 5000);
  exchange.csv_export_sheet()->reject();
  WAIT_FOR(!exchange.csv_export_sheet(), 5000);

  panel = answer_panel("");
  menu = row_menu(*window.sidebar(), "All cards");
  ASSERT_TRUE(menu);
  click(menu, item_named(menu, "exportArchive"));
  EXPECT_TRUE(panel->shown && panel->saving);

  // Without a collection the picker offers the imports alone.
  window.model()->close_collection();
  shown = entries(window.picker()->filled_menu());
  EXPECT_NE(std::ranges::find(shown, "Import a Collection (.quillex)\u2026"), shown.end());
  EXPECT_EQ(std::ranges::find_if(shown, [](const std::string& text) { return text.starts_with("Export"); }),
            shown.end());
}

// An archive of 1,000 cards and 120 images, exported from the window and imported again through the File
// menu and the preview sheet, round after round: every round ends on the new collection, whole, with the
// images reduced side by side by the import. QUILLEX_ARCHIVE_IMPORT_ROUNDS sets the rounds (two by default).
TEST_F(AppShellTest, AnArchiveWithImagesImportsRoundAfterRoundFromTheWindow) {
  const char* asked = std::getenv("QUILLEX_ARCHIVE_IMPORT_ROUNDS");
  const int rounds = asked ? std::max(1, std::atoi(asked)) : 2;
  fs::copy_file(fs::path(QUILLEX_TEST_RESOURCES) / "import-formats.json",
                folder_ / "resources" / "import-formats.json");
  CollectionWindow& window = open_window();
  create_from_card(window, 1);
  AppModel& model = *window.model();
  const std::string stamps = *model.collection().id();
  const std::string family = family_id(window, "Stamp");

  const auto line = [](std::initializer_list<std::pair<std::string, core_services::JSONValue>> members) {
    core_services::JSONValue::Object out;
    for (const auto& [key, value] : members) out.set(key, value);
    out.set("updatedAt", "2026-02-01T10:00:00.000Z");
    out.set("updatedBy", "mac-shelf");
    return core_services::JSONValue(out);
  };
  core_services::LineState lines;
  lines.tables["fields"]["cover"] =
      line({{"familyId", family}, {"label", "Cover"}, {"type", "image"}, {"rank", 2}});
  core_services::ImageFolder images(model.context().images_folder(stamps));
  std::vector<std::string> covers;
  for (const std::string& photo : core_services::testing::photo_jpegs(120, 240, 320, 85))
    covers.push_back(*images.add(photo));
  for (int c = 0; c < 1000; ++c) {
    const std::string card = "card-" + std::to_string(c);
    lines.tables["cards"][card] = line({{"familyId", family}, {"createdAt", "2026-01-01T00:00:00.000Z"}});
    lines.tables["values"][card + ".country"] =
        line({{"cardId", card}, {"fieldId", "country"}, {"value", "Country " + std::to_string(c)}});
    if (c < 120)
      lines.tables["values"][card + ".cover"] =
          line({{"cardId", card}, {"fieldId", "cover"}, {"value", covers[c]}});
  }
  core_services::CollectionStore(model.context().collection_file(stamps), false).put_lines(lines);

  ArchiveSheets& exchange = *window.exchange();
  const QString file = QString::fromStdString((folder_ / "Stamps.quillex").string());
  answer_panel(file);
  choose_in_picker(window, "exportArchive");
  WAIT_FOR(exchange.notice(), 30000);
  ASSERT_EQ(exchange.notice()->text(), "\u201cStamps\u201d has been exported.");
  exchange.notice()->done(QMessageBox::Cancel);
  WAIT_FOR(!exchange.notice(), 5000);

  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto before = model.collection().id();
    answer_panel(file);
    // The menu bar's item: the picker's menu, listing every collection imported, outgrows the screen.
    choose_in_menu_bar(window, "menu.file", "importArchive");
    WAIT_FOR(exchange.preview_sheet() || exchange.notice(), 30000);
    ASSERT_FALSE(exchange.notice()) << exchange.notice()->text().toStdString();
    auto* import = exchange.preview_sheet()->findChild<QPushButton*>("import");
    ASSERT_TRUE(import);
    QTest::mouseClick(import, Qt::LeftButton);
    WAIT_FOR(model.collection().id() != before && !model.rows().loading() && !exchange.progress_sheet(),
             60000);
    ASSERT_FALSE(exchange.notice()) << exchange.notice()->text().toStdString();
    const std::string imported = *model.collection().id();
    std::size_t stored = 0;
    for (const auto& entry : fs::directory_iterator(model.context().images_folder(imported)))
      stored += entry.is_regular_file();
    // Each image with its thumbnail.
    EXPECT_EQ(stored, 240u);
  }
}

// A family added through the new family sheet, from a model or empty, opens the builder on its wide layout
// once the window shows it.
TEST_F(AppShellTest, AFamilyAddedFromTheSheetOpensTheBuilderOnIt) {
  CollectionWindow& window = open_window();
  create_from_card(window, 1);
  AppModel& model = *window.model();
  const Builder& builder = model.part<Builder>();
  const auto add = [&](const QString& row) {
    choose_in_menu_bar(window, "menu.collection", "newFamily");
    auto* sheet = static_cast<NewFamilySheet*>(window.sheets()->sheet(Sheet::CreatingFamily));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTreeWidget* rows = sheet->families();
    const QList<QTreeWidgetItem*> found = rows->findItems(row, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(found[0]).center());
    QTest::mouseClick(sheet->create_button(), Qt::LeftButton);
  };
  add("Author");
  WAIT_FOR(model.sheets().shown(Sheet::Building), 5000);
  EXPECT_EQ(model.collection().family()->name, "Author");
  EXPECT_EQ(builder.kind(), LayoutKind::Wide);
  EXPECT_TRUE(window.build_view()->isVisible());

  model.part<Builder>().reset_building();
  WAIT_FOR(!model.sheets().shown(Sheet::Building), 5000);
  add("Empty family");
  WAIT_FOR(model.sheets().shown(Sheet::Building) && model.collection().family()->name == "New family", 5000);
}

TEST_F(AppShellTest, ArrowKeysMoveTheChoiceOfSeveralCardsInTheTable) {
  CollectionWindow& window = open_window();
  create_from_card(window, 0);
  AppModel& model = *window.model();
  show_family(window, "Book");
  ASSERT_EQ(model.rows().shown().size(), 2u);
  const std::string first = model.rows().shown()[0].id;
  const std::string second = model.rows().shown()[1].id;
  QApplication::setActiveWindow(&window);
  window.table()->setFocus();
  model.set_selected_cards({first, second});
  WAIT_FOR(model.chosen().selected().size() == 2, 5000);
  // Down from the lead (either card) lands on the second row, clamped at the last one.
  QTest::keyClick(window.table(), Qt::Key_Down);
  WAIT_FOR(model.chosen().selected() == std::set<std::string>{second}, 5000);
  // One card chosen: the keys are the table's own, and the model is not asked.
  QTest::keyClick(window.table(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_TRUE(model.chosen().selected().contains(second));
}

TEST_F(AppShellTest, TheViewWithoutACollectionSaysWhyTheListWontOpen) {
  windows_.clear();
  link_.reset();
  library_.reset();
  fs::remove_all(folder_ / "data");
  fs::create_directories(folder_ / "data/meta.sqlite");  // a folder where the base should be
  start_library();
  CollectionWindow& window = open_window();
  WAIT_FOR(window.pane_area()->shown() == PaneArea::Shown::NoCollection, 5000);
  const QString reason = window.no_collection_view()->reason()->text();
  EXPECT_TRUE(reason.startsWith("The list of collections won't open: ")) << reason.toStdString();
  EXPECT_FALSE(window.no_collection_view()->reason()->isHidden());
}

// The desktop titles a window by its title and the application's display name, and a dialog without a
// title of its own by the display name alone: the one name, the main window's.
TEST_F(AppShellTest, EveryWindowGoesByTheOneNameOfTheApplication) {
  const QString organization = QCoreApplication::organizationName();
  const QString name = QCoreApplication::applicationName();
  const QString shown = QGuiApplication::applicationDisplayName();
  name_application();
  CollectionWindow& window = open_window();
  WAIT_FOR(window.pane_area()->shown() == PaneArea::Shown::NoCollection, 5000);
  EXPECT_EQ(window.windowTitle(), "Quillex");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), window.windowTitle());
  QPointer<AboutWindow> about = show_about_window();
  EXPECT_EQ(about->windowTitle(), "About Quillex 5");
  about->close();
  WAIT_FOR(!about, 5000);
  // The stored settings keep their place.
  EXPECT_EQ(QCoreApplication::applicationName(), "Quillex5");
  QCoreApplication::setOrganizationName(organization);
  QCoreApplication::setApplicationName(name);
  QGuiApplication::setApplicationDisplayName(shown);
}

TEST_F(AppShellTest, TheSettingsKeepTheirValuesAcrossALaunch) {
  const auto languages = std::make_shared<QtLanguages>([] {});
  std::string kept_tab;
  {
    SettingsWindow settings(defaults_, languages);
    GeneralSettings* general = settings.general();
    ASSERT_TRUE(general);
    const int yen = general->currency()->findData("JPY");
    ASSERT_GE(yen, 0);
    general->currency()->setCurrentIndex(yen);
    emit general->currency()->activated(yen);
    EXPECT_NE(general->example()->text().indexOf(QChar(0xA5)), -1)
        << general->example()->text().toStdString();
    general->usage()->setChecked(!general->usage()->isChecked());
  }
  const bool usage = core_services::AppSettings(defaults_).usage_counting();
  SettingsWindow again(defaults_, languages);
  GeneralSettings* general = again.general();
  EXPECT_EQ(general->currency()->currentData().toString(), "JPY");
  EXPECT_EQ(general->usage()->isChecked(), usage);
  EXPECT_GE(again.width(), 480);
}

// Each tab's page fills the window without a band below it: the window is exactly as high as the tab shown,
// the user changing its width only; the list of sources takes its share of the screen; and the window stands
// whole on the screen, even moved low before a taller tab shows.
TEST_F(AppShellTest, TheSettingsWindowIsAsHighAsTheTabShownAndStandsOnTheScreen) {
  static const bool added = [] {
    add_settings_tab("short", "Short", "person.crop.circle", [](const auto&) {
      auto* page = new QWidget;
      auto* column = new QVBoxLayout(page);
      column->addWidget(new QLabel("One line"));
      return page;
    });
    add_settings_tab("sources", "Sources", "globe", [](const auto&) { return new QLabel("The sources"); });
    return true;
  }();
  ASSERT_TRUE(added);
  defaults_->set_text(SettingsWindow::tab_key, "general");
  SettingsWindow settings(defaults_, std::make_shared<QtLanguages>([] {}));
  settings.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
  const QRect screen = settings.screen()->availableGeometry();
  const auto page_fits = [&](const char* tag) {
    settings.show_tab(tag);
    QApplication::processEvents();
    QWidget* page = settings.page();
    const int wanted =
        std::max(page->minimumHeight(),
                 page->hasHeightForWidth() ? page->heightForWidth(page->width()) : page->sizeHint().height());
    EXPECT_EQ(page->height(), wanted) << tag;
    EXPECT_EQ(settings.minimumHeight(), settings.maximumHeight()) << tag;
    EXPECT_TRUE(screen.contains(settings.frameGeometry())) << tag;
    return settings.height();
  };
  const int general = page_fits("general");
  const int one_line = page_fits("short");
  EXPECT_LT(one_line, general);
  settings.move(screen.left(), screen.bottom() - one_line);
  page_fits("sources");
  EXPECT_GE(settings.page()->height(), settings_sizing::sources_least_height(screen.height()));
  page_fits("general");
  EXPECT_EQ(settings.height(), general);
  EXPECT_FALSE(settings.tabs()->tabIcon(0).isNull());
}

// The window follows its tab's content: taller when a part of it shows (an account signed in), shorter again
// when it goes, with no change of tab between.
TEST_F(AppShellTest, TheSettingsWindowFollowsEachChangeOfItsTabsContent) {
  static QPointer<QLabel> more;
  static const bool added = [] {
    add_settings_tab("growing", "Growing", "person.crop.circle", [](const auto&) {
      auto* page = new QWidget;
      auto* column = new QVBoxLayout(page);
      column->addWidget(new QLabel("One line"));
      more = new QLabel("Three\nmore\nlines");
      more->hide();
      column->addWidget(more);
      return page;
    });
    return true;
  }();
  ASSERT_TRUE(added);
  defaults_->set_text(SettingsWindow::tab_key, "growing");
  SettingsWindow settings(defaults_, std::make_shared<QtLanguages>([] {}));
  settings.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
  QApplication::processEvents();
  const int short_height = settings.height();
  const auto fits = [&] {
    QWidget* page = settings.page();
    return page->height() == std::max(page->minimumHeight(), page->sizeHint().height()) &&
           settings.minimumHeight() == settings.maximumHeight();
  };
  ASSERT_TRUE(more);
  more->show();
  WAIT_FOR(settings.height() > short_height && fits(), 5000);
  more->hide();
  WAIT_FOR(settings.height() == short_height && fits(), 5000);
}

// A window at the screen's bottom edge, and a sheet over it that grows in place past that edge: the sheet
// moves up to stay whole on the screen; one taller than the screen is made as high as it.
TEST_F(AppShellTest, ASheetThatGrowsStaysWholeOnTheScreen) {
  QWidget window;
  window.resize(500, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect screen = window.screen()->availableGeometry();
  window.move(screen.left() + 40, screen.bottom() + 1 - window.frameGeometry().height());
  WAIT_FOR(window.frameGeometry().bottom() == screen.bottom(), 5000);

  QDialog sheet(&window);
  sheet.setWindowModality(Qt::WindowModal);
  auto* column = new QVBoxLayout(&sheet);
  column->addWidget(new QLabel("Connect"));
  sheet.open();
  WAIT_FOR(sheet.isVisible() && screen.contains(sheet.frameGeometry()), 5000);
  auto* review = new QLabel("The review");
  review->setMinimumHeight(screen.height() / 2);
  column->addWidget(review);
  sheet.adjustSize();
  WAIT_FOR(sheet.height() >= screen.height() / 2 && screen.contains(sheet.frameGeometry()), 5000);
  sheet.resize(sheet.width(), screen.height() + 200);
  WAIT_FOR(screen.contains(sheet.frameGeometry()), 5000);
  EXPECT_EQ(sheet.frameGeometry().height(), screen.height());
}

// The language choice names each language as the language itself names it.
TEST_F(AppShellTest, TheLanguageChoiceNamesEachLanguageInItself) {
  SettingsWindow settings(defaults_, std::make_shared<QtLanguages>([] {}));
  auto* language = settings.general()->findChild<QComboBox*>("language");
  ASSERT_TRUE(language);
  std::vector<std::pair<std::string, std::string>> offered;
  for (int item = 1; item < language->count(); ++item)
    offered.emplace_back(language->itemData(item).toString().toStdString(),
                         language->itemText(item).toStdString());
  EXPECT_EQ(offered,
            (std::vector<std::pair<std::string, std::string>>{{"en", "English"}, {"fr", "Français"}}));
}

TEST_F(AppShellTest, TheAboutWindowShowsTheVersionAndTheCredits) {
  EXPECT_EQ(major_version("5.2.1"), "5");
  EXPECT_EQ(major_version("5"), "5");
  EXPECT_EQ(major_version(""), "");
  AboutWindow* about = show_about_window();
  ASSERT_TRUE(about);
  EXPECT_EQ(show_about_window(), about);  // one window for the application
  EXPECT_TRUE(about->findChild<QLabel*>("version")->text().startsWith("Version " QUILLEX_TEST_VERSION));
  EXPECT_EQ(about->findChild<QLabel*>("productName")->text().toStdString(), "Quillex 5");
  // The credits come from the file beside the collection models: a line per picture, then the notices.
  const ImageCredits shipped = load_image_credits(QUILLEX_SHIPPED_RESOURCES, "en");
  AboutWindow credited(shipped);
  EXPECT_EQ(credited.findChildren<QLabel*>("creditLine").size(),
            static_cast<qsizetype>(shipped.images.size()));
  EXPECT_EQ(credited.findChildren<QLabel*>("creditNotice").size(),
            static_cast<qsizetype>(shipped.notices.size()));
  const ImageCredits::Image& first = shipped.images.front();
  EXPECT_EQ(credited.findChildren<QLabel*>("creditLine").front()->text().toStdString(),
            credit_line_html(image_credit_line(first), first.licence, first.source));
  // Escape closes it, as the close keys close the settings window.
  QPointer<AboutWindow> shown = about;
  QApplication::setActiveWindow(about);
  QTest::keyClick(about, Qt::Key_Escape);
  WAIT_FOR(!shown, 5000);
  QPointer<SettingsWindow> settings = show_settings_window(defaults_);
  QApplication::setActiveWindow(settings);
  QTest::keySequence(settings, QKeySequence::Close);
  WAIT_FOR(!settings, 5000);
}

// The about and settings windows open from the menu centred over the window they are opened from, not
// where a new window would stand.
TEST_F(AppShellTest, TheAboutAndSettingsWindowsOpenCentredOverTheirWindow) {
  CollectionWindow& window = open_window();
  WAIT_FOR(window.pane_area()->shown() == PaneArea::Shown::NoCollection, 5000);
  const QRect area = window.screen()->availableGeometry();
  window.setGeometry(area.x() + 150, area.y() + 120, 620, 420);
  WAIT_FOR(window.geometry().topLeft() == area.topLeft() + QPoint(150, 120), 5000);
  for (const char* name : {"about", "settings"}) {
    SCOPED_TRACE(name);
    QApplication::setActiveWindow(&window);
    WAIT_FOR(QApplication::activeWindow() == &window, 5000);
    window.menus()->action(name)->trigger();
    QPointer<QWidget> opened = QApplication::activeWindow();
    WAIT_FOR((opened = QApplication::activeWindow()) && opened != &window, 5000);
    const QRect frame = opened->frameGeometry();
    EXPECT_NEAR(frame.center().x(), window.frameGeometry().center().x(), 2);
    EXPECT_TRUE(area.contains(frame)) << frame.y() << " " << frame.height();
    opened->close();
    WAIT_FOR(!opened, 5000);
  }
}

// The credits are a Tab stop, named by their heading, that the arrows and the page keys scroll.
TEST_F(AppShellTest, TheAboutWindowsCreditsAreReachedByTabAndScrolledByKeys) {
  // The shipped credits, and more than its smallest size shows.
  ImageCredits shipped = load_image_credits(QUILLEX_SHIPPED_RESOURCES, "en");
  for (int more = 0; more < 30; ++more) shipped.images.push_back(shipped.images.front());
  AboutWindow about(shipped);
  about.resize(380, 420);
  about.show();
  auto* credits = about.findChild<QScrollArea*>("creditsView");
  ASSERT_TRUE(credits);
  QApplication::setActiveWindow(&about);
  if (QApplication::focusWidget() != credits) QTest::keyClick(&about, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), credits);
  QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(credits);
  EXPECT_EQ(heard->text(QAccessible::Name).toStdString(), "Image credits");
  EXPECT_EQ(heard->role(), QAccessible::Pane);
  QScrollBar* bar = credits->verticalScrollBar();
  WAIT_FOR(bar->maximum() > 0, 5000);
  QTest::keyClick(credits, Qt::Key_PageDown);
  EXPECT_GT(bar->value(), 0);
  const int paged = bar->value();
  QTest::keyClick(credits, Qt::Key_Up);
  EXPECT_LT(bar->value(), paged);
  // The focus is seen on them: their edge is the accent while they have it, and only then.
  const auto edged = [&] {
    return credits->grab().toImage().pixelColor(0, credits->height() / 2) ==
           credits->palette().color(QPalette::Highlight);
  };
  EXPECT_TRUE(edged());
  credits->clearFocus();
  WAIT_FOR(!credits->hasFocus(), 5000);
  EXPECT_FALSE(edged());
}

TEST_F(AppShellTest, TheGuideSaysWhenItHasNoAddressAndOtherwiseOpensTheServersPage) {
  CollectionWindow& window = open_window();
  std::vector<std::string> opened;
  window.menus()->open_url = [&](const QUrl& url) {
    opened.push_back(url.toString().toStdString());
    return true;
  };
  window.menus()->action("guide")->trigger();
  QPointer<QMessageBox> said = window.findChild<QMessageBox*>("makerPageUnavailable");
  ASSERT_TRUE(said);
  WAIT_FOR(said->isVisible(), 5000);
  EXPECT_EQ(said->text().toStdString(), "No online guide configured.");
  // Its text is read with it, not a Tab stop before its button.
  for (QLabel* text : said->findChildren<QLabel*>())
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(text)->state().focusable)
        << text->objectName().toStdString();
  EXPECT_TRUE(opened.empty());
  QTest::keyClick(said, Qt::Key_Return);
  WAIT_FOR(!said, 5000);

  core_services::testing::TlsServer guide([](const core_services::testing::Received& request) {
    return core_services::testing::Reply{request.target == "/guide/en/index.html" ? 200 : 404, {}, "Guide"};
  });
  defaults_->set_text("guideURL", "https://127.0.0.1:" + std::to_string(guide.port()) + "/guide");
  window.menus()->action("guide")->trigger();
  EXPECT_FALSE(window.findChild<QMessageBox*>("makerPageUnavailable"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://127.0.0.1:" + std::to_string(guide.port()) + "/guide/en/index.html");
  const auto page =
      core_services::testing::TrustingTransport(guide.authority()).send({"GET", opened[0], {}, "", 5});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200) << "the page opened is the server's guide in English";
}

}  // namespace
}  // namespace quillex::app
