// The collection window on the real event loop, offscreen, over a demo collection in a data folder of its
// own.
#include "Quillex5/ui/window/collection_window.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <filesystem>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/window/application.hpp"
#include "QuillexCore/values/ordering_values.hpp"

namespace quillex::app {
namespace {

// A wait that fails the test when it runs out: QtTest's own waits report to QtTest alone.

class CollectionWindowTest : public ::testing::Test {
 protected:
  CollectionWindowTest()
      : folder_(std::filesystem::temp_directory_path() /
                ("quillex-ui-" + std::to_string(::getpid()) + "-" + std::to_string(++made_))) {
    application();
    phrases::use_locale({});
    defaults_->set_text("dataRoot", folder_.string());
    defaults_->set_text("demo", "30");
    library_ = std::make_shared<Library>(Library::Setup{folder_.string(), folder_.string(), defaults_,
                                                        scheduler_->scheduling(), nullptr, true});
    link_ = std::make_shared<LibraryLink>(library_, std::make_shared<core_services::AppSettings>(defaults_));
  }
  ~CollectionWindowTest() override {
    windows_.clear();
    library_.reset();
    std::filesystem::remove_all(folder_);
  }

  // With `open_first`, as the application makes its windows: the reading starts before the widgets exist.
  CollectionWindow& open_window(bool open_first = false) {
    windows_.push_back(std::make_unique<CollectionWindow>(library_, link_, scheduler_->scheduling(),
                                                          std::nullopt, open_first));
    CollectionWindow& window = *windows_.back();
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    if (!open_first) window.open_initial_collection();
    return window;
  }

  static std::vector<QString> names(QTreeView& tree) {
    std::vector<QString> shown;
    for (int row = 0; row < tree.model()->rowCount(); ++row)
      shown.push_back(tree.model()->index(row, 0).data().toString());
    return shown;
  }
  static std::vector<QString> column(QTableView& table, int at) {
    std::vector<QString> cells;
    for (int row = 0; row < table.model()->rowCount(); ++row)
      cells.push_back(table.model()->index(row, at).data().toString());
    return cells;
  }

  // Opens a window and waits for its collection's first reading.
  CollectionWindow& open_ready(bool open_first = false) {
    CollectionWindow& window = open_window(open_first);
    // The collection's first reading is over: its families are known and all its cards shown.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return !window.model()->collection().families().empty() && window.model()->rows().source() &&
                 !window.model()->rows().loading();
        },
        10000));
    return window;
  }
  // Shows the first family and waits for its rows.
  static void show_family(CollectionWindow& window) {
    window.sidebar()->setCurrentIndex(window.sidebar()->model()->index(0, 0));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const auto& source = window.model()->rows().source();
          return source && source->kind == AppModel::SourceKind::Family &&
                 !window.model()->rows().loading() && window.table()->model()->rowCount() == 30;
        },
        10000));
  }
  static QAction* entry(QMenu* menu, const std::string& title) {
    for (QAction* action : menu->actions())
      if (action->text().toStdString() == title) return action;
    return nullptr;
  }
  // Chooses a menu entry that opens a name dialog, types the name and confirms.
  static void name_it(SidebarView& sidebar, QMenu* menu, const std::string& title, const QString& name) {
    QAction* chosen = entry(menu, title);
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(chosen->isEnabled());
    chosen->trigger();
    QDialog* dialog = sidebar.open_dialog();
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setText(name);
    dialog->accept();
  }
  static std::vector<QString> headers(QTableView& table) {
    std::vector<QString> shown;
    QHeaderView* header = table.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual)
      shown.push_back(table.model()->headerData(header->logicalIndex(visual), Qt::Horizontal).toString());
    return shown;
  }

  inline static int made_ = 0;
  std::filesystem::path folder_;
  std::shared_ptr<core_services::MemoryPreferences> defaults_ =
      std::make_shared<core_services::MemoryPreferences>();
  std::shared_ptr<QtScheduler> scheduler_ = std::make_shared<QtScheduler>();
  std::shared_ptr<Library> library_;
  std::shared_ptr<LibraryLink> link_;
  std::vector<std::unique_ptr<CollectionWindow>> windows_;
};

TEST_F(CollectionWindowTest, ShowsTheDemoCollectionAndFollowsTheUsersGestures) {
  CollectionWindow& window = open_window();
  // Every signal of the two item models is checked against what they answer; a fault ends the test program.
  QAbstractItemModelTester table_check(window.table()->model(),
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester tree_check(window.sidebar()->model(),
                                      QAbstractItemModelTester::FailureReportingMode::Fatal);
  WAIT_FOR(!window.model()->collection().families().empty(), 10000);
  ASSERT_EQ(library_->collections().size(), 1u);
  EXPECT_EQ(library_->demo_asked(), 0);
  EXPECT_EQ(window.windowTitle().toStdString(), library_->collections().front().name);

  const std::vector<QString> sidebar = names(*window.sidebar());
  ASSERT_GE(sidebar.size(), 2u);
  EXPECT_EQ(sidebar.front(), "Livre");
  EXPECT_EQ(sidebar.back().toStdString(), shared_texts::trash());

  // Choosing the family fills the table with its thirty cards and says so in the status bar.
  window.sidebar()->setCurrentIndex(window.sidebar()->model()->index(0, 0));
  EXPECT_EQ(window.model()->rows().sidebar_selection()->kind, AppModel::SidebarKind::Family);
  WAIT_FOR(window.model()->rows().source() &&
               window.model()->rows().source()->kind == AppModel::SourceKind::Family,
           10000);
  WAIT_FOR(window.table()->model()->rowCount() == 30, 10000);
  ASSERT_GT(window.table()->model()->columnCount(), 0);
  WAIT_FOR(window.status_label()->text().startsWith("Livre: 30"), 5000);

  // A header click sorts by that column, a second one reverses the order.
  QHeaderView* header = window.table()->horizontalHeader();
  const auto click_header = [&] {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, 5));
  };
  click_header();
  ASSERT_EQ(window.model()->rows().sort_order().size(), 1u);
  EXPECT_TRUE(window.model()->rows().sort_order().front().forward);
  // In the window's own order of texts, where case and accents do not count ("Ço" among the "C").
  WAIT_FOR(std::ranges::is_sorted(column(*window.table(), 0),
                                  [](const QString& a, const QString& b) {
                                    return Ordering::compare(a.toStdString(), b.toStdString()) < 0;
                                  }),
           5000);
  const std::vector<QString> ascending = column(*window.table(), 0);
  EXPECT_EQ(header->sortIndicatorSection(), 0);
  click_header();
  EXPECT_FALSE(window.model()->rows().sort_order().front().forward);
  WAIT_FOR(column(*window.table(), 0).front() == ascending.back(), 5000);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

  // Choosing a row chooses its card, which stays chosen in the new order of another header click.
  window.table()->selectRow(2);
  const std::string chosen = window.model()->rows().shown()[2].id;
  EXPECT_EQ(window.model()->chosen().selected(), std::set<std::string>{chosen});
  click_header();
  WAIT_FOR(column(*window.table(), 0) == ascending, 5000);
  const QModelIndexList selected = window.table()->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(window.model()->rows().shown()[selected.front().row()].id, chosen);
  EXPECT_EQ(window.model()->chosen().selected(), std::set<std::string>{chosen});

  // The order is kept with the family: a window opened later shows it again.
  const std::vector<AppModel::SortComparator> order = window.model()->rows().sort_order();
  QTest::qWait(700);
  window.close();
  CollectionWindow& again = open_window();
  WAIT_FOR(!again.model()->collection().families().empty(), 10000);
  again.sidebar()->setCurrentIndex(again.sidebar()->model()->index(0, 0));
  WAIT_FOR(
      again.model()->rows().source() && again.model()->rows().source()->kind == AppModel::SourceKind::Family,
      10000);
  EXPECT_EQ(again.model()->rows().sort_order(), order);
  WAIT_FOR(column(*again.table(), 0) == ascending, 5000);
  EXPECT_EQ(again.table()->horizontalHeader()->sortIndicatorSection(), 0);

  // Typing narrows the rows only after the search's delay.
  // QtTest types only ASCII keys: the first title written in them.
  const auto typed = std::find_if(ascending.begin(), ascending.end(), [](const QString& title) {
    return std::all_of(title.begin(), title.end(), [](QChar c) { return c.unicode() < 0x80; });
  });
  ASSERT_NE(typed, ascending.end());
  const QString word = *typed;
  QTest::keyClicks(again.search_field(), word);
  EXPECT_EQ(again.model()->rows().search(), word.toStdString());
  EXPECT_EQ(again.table()->model()->rowCount(), 30);
  WAIT_FOR(again.table()->model()->rowCount() < 30, 5000);
  const int kept = again.table()->model()->rowCount();
  EXPECT_GE(kept, 1);
  EXPECT_TRUE(again.status_label()->text().startsWith(QString("%1 of 30").arg(kept)));
}

// What a window shows of its model: the same whether its widgets were made before or after the model
// started opening its collection.
struct Shown {
  QString title, status, search, sidebar_current;
  std::vector<QString> sidebar, headers, first_cells;
  int rows = 0;
  bool operator==(const Shown&) const = default;
};

TEST_F(CollectionWindowTest, AWindowMadeAfterItsReadingStartedShowsWhatAnyWindowShows) {
  const auto shown = [](CollectionWindow& window) {
    QTreeView& sidebar = *window.sidebar();
    return Shown{window.windowTitle(),
                 window.status_label()->text(),
                 window.search_field()->text(),
                 sidebar.currentIndex().data().toString(),
                 names(sidebar),
                 headers(*window.table()),
                 column(*window.table(), 0),
                 window.table()->model()->rowCount()};
  };
  std::vector<Shown> seen;
  for (const bool open_first : {false, true}) {
    CollectionWindow& window = open_window(open_first);
    // While it reads, the status bar already says so.
    EXPECT_FALSE(window.status_label()->text().isEmpty());
    EXPECT_EQ(window.status_label()->text().toStdString(), window.model()->writing().status());
    WAIT_FOR(!window.model()->collection().families().empty() && window.model()->rows().source() &&
                 !window.model()->rows().loading(),
             10000);
    // The status line holds the reading's duration: the same line as the model's, whichever it says.
    EXPECT_EQ(window.status_label()->text().toStdString(), window.model()->writing().status());
    Shown now = shown(window);
    now.status.clear();
    seen.push_back(std::move(now));
    windows_.clear();
  }
  EXPECT_EQ(seen[0].rows, 30);
  EXPECT_EQ(seen[1], seen[0]);
}

TEST_F(CollectionWindowTest, ASecondWindowOpensNoCollectionAlreadyShown) {
  CollectionWindow& first = open_window();
  WAIT_FOR(first.model()->collection().id(), 10000);
  CollectionWindow& second = open_window();
  QTest::qWait(200);
  EXPECT_EQ(library_->collections().size(), 1u);
  EXPECT_FALSE(second.model()->collection().id());
  EXPECT_EQ(second.windowTitle().toStdString(), shared_texts::app_name());

  // Once the first window lets it go, a window opening its first collection takes it.
  int asked = 0;
  for (CollectionWindow* window : {&first, &second})
    window->may_quit = [&asked] {
      ++asked;
      return false;
    };
  EXPECT_TRUE(first.close());
  EXPECT_EQ(asked, 0);
  open_initial_collection(*library_, second.model(), std::nullopt);
  WAIT_FOR(second.model()->collection().id() == library_->collections().front().id, 10000);

  // The last window stays open, its collection with it, while the application may not quit.
  EXPECT_FALSE(second.close());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(second.isVisible());
  EXPECT_TRUE(second.model()->collection().id());
}

TEST_F(CollectionWindowTest, AFolderAndAListMadeFromTheSidebarMenuStayAfterARelaunch) {
  CollectionWindow& window = open_ready();
  SidebarView& sidebar = *window.sidebar();
  // A smart list waits for its editor; the appearance sheet too.
  QMenu* menu = sidebar.menu_for({});
  ASSERT_TRUE(entry(menu, "New smart list…"));
  EXPECT_FALSE(entry(menu, "New smart list…")->isEnabled());
  name_it(sidebar, menu, "New folder…", "  Shelf  ");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.model()->collection().folders().size() == 1u; }, 5000));
  EXPECT_EQ(window.model()->collection().folders().front().name, "Shelf");

  // A new simple list from the folder's menu goes into the folder, and the window shows it.
  const QModelIndex shelf = sidebar.tree()->folder_index(window.model()->collection().folders().front().id);
  ASSERT_TRUE(shelf.isValid());
  name_it(sidebar, sidebar.menu_for(shelf), "New simple list…", "To read");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.model()->collection().lists().size() == 1u; }, 5000));
  const CardList made = window.model()->collection().lists().front();
  EXPECT_EQ(made.name, "To read");
  EXPECT_EQ(made.folder_id, window.model()->collection().folders().front().id);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window.model()->current_list() && window.model()->current_list()->id == made.id; }, 5000));
  const QModelIndex in_folder = sidebar.tree()->folder_index(made.folder_id.value_or(""));
  ASSERT_EQ(sidebar.model()->rowCount(in_folder), 1);
  EXPECT_EQ(sidebar.model()->index(0, 0, in_folder).data().toString(), "To read");
  EXPECT_EQ(sidebar.currentIndex(), sidebar.model()->index(0, 0, in_folder));
  // The empty list says so over its pane.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.pane_area()->pane(0)->overlay()->isVisible(); }, 5000));
  EXPECT_EQ(window.pane_area()->pane(0)->overlay_title()->text(), "No cards in this list");

  // A name of blanks makes nothing.
  name_it(sidebar, sidebar.menu_for({}), "New folder…", "   ");
  QTest::qWait(100);
  EXPECT_EQ(window.model()->collection().folders().size(), 1u);

  window.close();
  CollectionWindow& again = open_ready();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return again.model()->collection().folders().size() == 1u &&
               again.model()->collection().lists().size() == 1u;
      },
      5000));
  const QModelIndex kept =
      again.sidebar()->tree()->folder_index(again.model()->collection().folders().front().id);
  ASSERT_TRUE(kept.isValid());
  EXPECT_EQ(kept.data().toString(), "Shelf");
  ASSERT_EQ(again.sidebar()->model()->rowCount(kept), 1);
  EXPECT_EQ(again.sidebar()->model()->index(0, 0, kept).data().toString(), "To read");

  // Return answers a deletion question with Cancel, for a list as for a folder.
  const auto answer_with_return = [&](const QModelIndex& row) {
    QAction* ask = entry(again.sidebar()->menu_for(row), "Delete…");
    ASSERT_TRUE(ask);
    ask->trigger();
    auto* asked = qobject_cast<QMessageBox*>(again.sidebar()->open_dialog());
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->defaultButton(), asked->button(QMessageBox::Cancel));
    QTest::keyClick(asked, Qt::Key_Return);
    WAIT_FOR(!again.sidebar()->open_dialog(), 5000);
  };
  answer_with_return(again.sidebar()->model()->index(0, 0, kept));
  answer_with_return(kept);
  QTest::qWait(100);
  EXPECT_EQ(again.model()->collection().folders().size(), 1u);
  EXPECT_EQ(again.model()->collection().lists().size(), 1u);

  // Deleting the folder asks first and takes its list with it.
  QAction* remove = entry(again.sidebar()->menu_for(kept), "Delete…");
  ASSERT_TRUE(remove);
  remove->trigger();
  auto* question = qobject_cast<QMessageBox*>(again.sidebar()->open_dialog());
  ASSERT_TRUE(question);
  EXPECT_EQ(question->informativeText(), "Lists that go with it: 1; the cards stay. This cannot be undone.");
  for (QAbstractButton* button : question->buttons())
    if (button->text() == "Delete folder") button->click();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return again.model()->collection().folders().empty() && again.model()->collection().lists().empty();
      },
      5000));
}

TEST_F(CollectionWindowTest, ColumnsChosenAndReorderedInTheHeaderStayAfterARelaunch) {
  CollectionWindow& window = open_ready();
  show_family(window);
  const std::vector<QString> start = headers(*window.table());
  ASSERT_GE(start.size(), 3u);

  // The column menu takes the first column away; its entry is then off.
  QMenu* menu = window.table()->column_menu();
  QAction* first = entry(menu, start[0].toStdString());
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isChecked());
  first->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return headers(*window.table()).size() == start.size() - 1; }, 5000));
  EXPECT_FALSE(entry(window.table()->column_menu(), start[0].toStdString())->isChecked());

  // Dragging the last section to the front keeps that order, read again from the source's settings.
  std::vector<QString> shown = headers(*window.table());
  QHeaderView* header = window.table()->horizontalHeader();
  header->moveSection(header->count() - 1, 0);
  std::vector<QString> moved{shown.back()};
  moved.insert(moved.end(), shown.begin(), shown.end() - 1);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window.model()->rows().table_columns().front().label == moved.front().toStdString(); },
      5000));
  EXPECT_EQ(headers(*window.table()), moved);
  // A width given by the user stays through a new reading.
  header->resizeSection(0, 222);
  window.model()->refresh_content(false);
  QTest::qWait(200);
  EXPECT_EQ(header->sectionSize(0), 222);

  window.close();
  CollectionWindow& again = open_ready();
  show_family(again);
  EXPECT_EQ(headers(*again.table()), moved);

  // Star columns are drawn as ratings within their field's scale.
  const auto& columns = again.model()->rows().table_columns();
  const auto starred =
      std::ranges::find_if(columns, [](const auto& column) { return column.stars.has_value(); });
  if (starred != columns.end()) {
    const int section = static_cast<int>(starred - columns.begin());
    bool rated = false;
    for (int row = 0; row < again.table()->model()->rowCount(); ++row) {
      const QVariant rating = again.table()->model()->index(row, section).data(CardTable::StarsRole);
      if (!rating.isValid()) continue;
      rated = true;
      EXPECT_LE(rating.toPoint().x(), *starred->stars);
      EXPECT_EQ(rating.toPoint().y(), *starred->stars);
    }
    EXPECT_TRUE(rated);
  }
}

TEST(LaunchPreferences, ArgumentsAreReadInPlaceOfStoredValuesUntilWritten) {
  auto stored = std::make_shared<core_services::MemoryPreferences>();
  stored->set_text("demo", "5");
  stored->set_text("dataRoot", "/stored");
  LaunchPreferences launch(stored, {"-demo", "30", "--verbose", "-measure", "yes", "-dangling"});
  EXPECT_EQ(launch.text("demo"), "30");
  EXPECT_EQ(launch.text("dataRoot"), "/stored");
  EXPECT_EQ(launch.boolean("measure"), true);
  EXPECT_EQ(launch.text("dangling"), std::nullopt);
  EXPECT_EQ(launch.text("-verbose"), std::nullopt);
  launch.set_text("demo", "7");
  EXPECT_EQ(launch.text("demo"), "7");
  EXPECT_EQ(stored->text("demo"), "7");
}

#undef WAIT_FOR

}  // namespace
}  // namespace quillex::app
