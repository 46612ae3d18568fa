// The collection window on the real event loop, offscreen, over a demo collection in a data folder of its
// own.
#include "Quillex5/ui/window/collection_window.hpp"

#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDrag>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <filesystem>

#include "Quillex5/model/browsing/list_members.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/model/table/column_commands.hpp"
#include "Quillex5/model/table/group_renaming.hpp"
#include "Quillex5/model/table/pane_groups.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "Quillex5/model/testing/set_clock.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/accessible_reading.hpp"
#include "Quillex5/tests/menu_text.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/browsing/icon_picker.hpp"
#include "Quillex5/ui/browsing/list_editor.hpp"
#include "Quillex5/ui/card/card_pane.hpp"
#include "Quillex5/ui/table/group_dialogs.hpp"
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
    SitePublication::install(*library_);
    link_ = std::make_shared<LibraryLink>(library_, std::make_shared<core_services::AppSettings>(defaults_));
  }
  ~CollectionWindowTest() override {
    windows_.clear();
    library_.reset();
    remove_window_folder(folder_);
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

  // The rows' texts, at every depth, in the order shown.
  static std::vector<QString> names(QTreeView& tree, const QModelIndex& parent = {}) {
    std::vector<QString> shown;
    for (int row = 0; row < tree.model()->rowCount(parent); ++row) {
      const QModelIndex at = tree.model()->index(row, 0, parent);
      shown.push_back(at.data().toString());
      std::ranges::copy(names(tree, at), std::back_inserter(shown));
    }
    return shown;
  }
  // The all-cards row: with a single family, what shows its cards.
  static QModelIndex all_cards(CollectionWindow& window) {
    return window.sidebar()->tree()->find(QString::fromStdString(shared_texts::all_cards()));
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
  // Shows all the cards of the collection's one family and waits for its rows.
  static void show_family(CollectionWindow& window) {
    window.sidebar()->setCurrentIndex(all_cards(window));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const auto& source = window.model()->rows().source();
          return source && source->kind == SourceKind::All && !window.model()->rows().loading() &&
                 window.table()->model()->rowCount() == 30;
        },
        10000));
  }
  static QAction* entry(QMenu* menu, const std::string& title) {
    for (QAction* action : menu->actions())
      if (seen_text(*action) == title) return action;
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
  // While the demo is made, the card area shows its progress over the status line.
  EXPECT_EQ(window.pane_area()->shown(), PaneArea::Shown::Progress);
  EXPECT_EQ(window.pane_area()->progress_text()->text(), "Creating the cards (30)…");
  // Every signal of the two item models is checked against what they answer; a fault ends the test program.
  QAbstractItemModelTester table_check(window.table()->model(),
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester tree_check(window.sidebar()->model(),
                                      QAbstractItemModelTester::FailureReportingMode::Fatal);
  WAIT_FOR(!window.model()->collection().families().empty(), 10000);
  ASSERT_EQ(library_->collections().size(), 1u);
  EXPECT_EQ(library_->windows().demo_asked(), 0);
  EXPECT_EQ(window.windowTitle().toStdString(), library_->collections().front().name);

  // One family needs no section of its own: its cards are all the cards, under the Lists the trash.
  const std::vector<QString> sidebar = names(*window.sidebar());
  EXPECT_EQ(sidebar, (std::vector<QString>{"All cards", "Lists", "Trash"}));

  // Choosing all cards fills the table with the thirty cards and says so in the status bar.
  window.sidebar()->setCurrentIndex(all_cards(window));
  EXPECT_EQ(window.model()->rows().sidebar_selection()->kind, SidebarKind::Collection);
  WAIT_FOR(window.model()->rows().source() && window.model()->rows().source()->kind == SourceKind::All,
           10000);
  WAIT_FOR(window.table()->model()->rowCount() == 30, 10000);
  ASSERT_GT(window.table()->model()->columnCount(), 0);
  WAIT_FOR(window.status_label()->text().startsWith("All cards: 30"), 5000);
  // A status cut short by a narrow bar reads whole in its tooltip and to a screen reader.
  {
    QLabel* status = window.status_label();
    const QString whole = status->text();
    const auto tooltip_at_width = [&](int width) {
      status->setFixedWidth(width);
      QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), status->mapToGlobal(QPoint(4, 4)));
      QApplication::sendEvent(status, &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltip_at_width(status->fontMetrics().horizontalAdvance(whole) + 40), QString());
    EXPECT_EQ(tooltip_at_width(status->fontMetrics().horizontalAdvance(whole) / 2), whole);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name), whole);
    status->setMinimumWidth(0);
    status->setMaximumWidth(QWIDGETSIZE_MAX);
  }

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

  // The order is kept with the source: a window opened later shows it again.
  const std::vector<SortComparator> order = window.model()->rows().sort_order();
  QTest::qWait(700);
  window.close();
  CollectionWindow& again = open_window();
  WAIT_FOR(!again.model()->collection().families().empty(), 10000);
  again.sidebar()->setCurrentIndex(all_cards(again));
  WAIT_FOR(again.model()->rows().source() && again.model()->rows().source()->kind == SourceKind::All, 10000);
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

// A program left running for weeks erases what passed its delay in the trashes each time it comes to the
// front, at most once an hour.
TEST_F(CollectionWindowTest, ComingToTheFrontLooksAtTheTrashesOnceAnHourHasPassed) {
  Scheduling scheduling = scheduler_->scheduling();
  const auto clock = std::make_shared<testing::SetClock>(scheduling.clock);
  scheduling.clock = clock;
  library_ = std::make_shared<Library>(
      Library::Setup{folder_.string(), folder_.string(), defaults_, scheduling, nullptr, true});
  SitePublication::install(*library_);
  link_ = std::make_shared<LibraryLink>(library_, std::make_shared<core_services::AppSettings>(defaults_));
  open_ready();
  const std::optional<std::int64_t> launched = library_->trash().last_collection_check();
  ASSERT_TRUE(launched);
  const auto come_to_front = [] {
    QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationInactive, true);
    QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationActive, true);
    QWindowSystemInterface::flushWindowSystemEvents();
  };
  clock->wrong_by = 3'500'000;
  come_to_front();
  EXPECT_EQ(library_->trash().last_collection_check(), launched);
  clock->wrong_by = 3'700'000;
  come_to_front();
  ASSERT_TRUE(library_->trash().last_collection_check());
  EXPECT_GE(*library_->trash().last_collection_check(), *launched + 3'600'000);
  EXPECT_GE(*library_->trash().last_field_check(), *launched + 3'600'000);
}

// The table's columns and the sidebar a window was left with come back in the window that opens under the
// same name, as the next launch's first window does, beside its frame.
TEST_F(CollectionWindowTest, TheLayoutAWindowWasLeftWithComesBackUnderItsName) {
  const std::string name = "Quillex5.CollectionWindow";
  CollectionWindow& window = open_ready();
  window.keep_layout_as(name);
  show_family(window);
  window.table()->horizontalHeader()->resizeSection(0, 233);
  auto* split = window.findChild<QSplitter*>();
  ASSERT_TRUE(split);
  split->setSizes({280, window.width() - 280});
  window.move(40, 50);
  window.resize(1000, 650);
  const QRect left = window.frameGeometry();
  window.close();

  windows_.push_back(
      std::make_unique<CollectionWindow>(library_, link_, scheduler_->scheduling(), std::nullopt, true));
  CollectionWindow& again = *windows_.back();
  again.keep_layout_as(name);
  again.show();
  show_family(again);
  EXPECT_EQ(again.frameGeometry(), left);
  EXPECT_EQ(again.findChild<QSplitter*>()->sizes().value(0), 280);
  EXPECT_EQ(again.table()->horizontalHeader()->sectionSize(0), 233);
}

TEST_F(CollectionWindowTest, ASecondWindowOpensNoCollectionAlreadyShown) {
  CollectionWindow& first = open_window();
  WAIT_FOR(first.model()->collection().id(), 10000);
  CollectionWindow& second = open_window();
  QTest::qWait(200);
  EXPECT_EQ(library_->collections().size(), 1u);
  EXPECT_FALSE(second.model()->collection().id());
  EXPECT_EQ(second.windowTitle().toStdString(), shared_texts::app_name());
  // It names the collection the first window shows, rather than inviting to create a first one.
  EXPECT_EQ(second.no_collection_view()->findChild<QLabel*>("noCollectionHint")->text().toStdString(),
            "“" + library_->collections().front().name + "” is open in another window.");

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

// Grouped thumbnails sorted on another field: the toast shows over the window for four seconds, and a screen
// reader is told its message.
TEST_F(CollectionWindowTest, SortingGroupedThumbnailsShowsTheToastAndTellsIt) {
  CollectionWindow& window = open_ready();
  show_family(window);
  AppModel& model = *window.model();
  const auto labels = pane_settings::group_field_labels(model);
  ASSERT_FALSE(labels.empty());
  pane_settings::set_pane_view(model, model::views::PaneView::Grid, 0);
  pane_settings::set_pane_group_field(model, labels.front(), 0);
  pane_settings::set_pane_grouped(model, true, 0);
  WAIT_FOR(!model.groups().groups().empty() && !model.groups().groups().front().empty(), 10000);
  ColumnCommands columns(window.model());
  const auto entries = columns.sort_entries();
  const auto other = std::ranges::find_if(entries, [&](const sort_menu::Entry& entry) {
    return entry.kind == sort_menu::Entry::Kind::column && !entry.checked && entry.title != labels.front();
  });
  ASSERT_NE(other, entries.end());

  testing::HeardEvents heard;
  columns.choose_sort(*other);
  auto* toast = window.findChild<QLabel*>("toast");
  ASSERT_TRUE(toast);
  const std::string said = phrases::sort_within_groups(labels.front(), other->title);
  WAIT_FOR(toast->isVisible(), 5000);
  EXPECT_TRUE(toast->text().endsWith(QString::fromStdString(said))) << toast->text().toStdString();
  EXPECT_TRUE(window.rect().contains(QRect(toast->mapTo(&window, QPoint(0, 0)), toast->size())));
  EXPECT_EQ(heard.announced(), std::vector<std::string>{said});
  WAIT_FOR(!toast->isVisible(), 6000);
}

TEST_F(CollectionWindowTest, AFolderAndAListMadeFromTheSidebarMenuStayAfterARelaunch) {
  CollectionWindow& window = open_ready();
  SidebarView& sidebar = *window.sidebar();
  QMenu* menu = sidebar.menu_for({});
  ASSERT_TRUE(entry(menu, "New smart list…"));
  EXPECT_TRUE(entry(menu, "New smart list…")->isEnabled());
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

// The list and folder sheets open with the keyboard in their name, its text chosen: what is typed replaces
// it, a space is a space, and Return saves under the typed name.
TEST_F(CollectionWindowTest, TheListAndFolderSheetsTakeTheTypedName) {
  CollectionWindow& window = open_ready();
  SidebarView& sidebar = *window.sidebar();
  const auto& collection = window.model()->collection();
  // Opens the sheet of that menu entry and types into whatever holds the keyboard, as a user does.
  const auto type_in = [&](QMenu* menu, const std::string& title, const QString& typed) -> QDialog* {
    QAction* chosen = entry(menu, title);
    EXPECT_TRUE(chosen) << title;
    if (!chosen) return nullptr;
    chosen->trigger();
    QDialog* dialog = sidebar.open_dialog();
    EXPECT_TRUE(dialog) << title;
    if (!dialog) return nullptr;
    QApplication::setActiveWindow(dialog);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget())) << title;
    for (const QChar letter : typed) QTest::keyClicks(QApplication::focusWidget(), QString(letter));
    return dialog;
  };
  const auto press_return = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };
  for (const auto& [title, name] : {std::pair{"New simple list…", QStringLiteral("To read")},
                                    {"New smart list…", QStringLiteral("Best of")}}) {
    SCOPED_TRACE(title);
    auto* editor = dynamic_cast<ListEditor*>(type_in(sidebar.menu_for({}), title, name));
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->icon_picker());
    EXPECT_EQ(editor->name_field()->text(), name);
    const std::size_t before = collection.lists().size();
    press_return();
    WAIT_FOR(collection.lists().size() == before + 1, 5000);
    EXPECT_TRUE(std::ranges::any_of(collection.lists(),
                                    [&](const CardList& list) { return list.name == name.toStdString(); }));
  }
  // A stored list's sheet: the typed name replaces the old one.
  const auto to_read = std::ranges::find(collection.lists(), std::string("To read"), &CardList::name);
  ASSERT_NE(to_read, collection.lists().end());
  const CardList made = *to_read;
  ASSERT_TRUE(
      type_in(sidebar.menu_for(sidebar.tree()->index_of({SidebarKind::List, made.id})), "Rename…", "Later"));
  press_return();
  WAIT_FOR(collection.list(made.id) && collection.list(made.id)->name == "Later", 5000);

  // The folder's name dialog, made and renamed.
  ASSERT_TRUE(type_in(sidebar.menu_for({}), "New folder…", "Shelf one"));
  press_return();
  WAIT_FOR(collection.folders().size() == 1u && collection.folders().front().name == "Shelf one", 5000);
  const QModelIndex folder = sidebar.tree()->folder_index(collection.folders().front().id);
  ASSERT_TRUE(type_in(sidebar.menu_for(folder), "Rename…", "Shelf two"));
  press_return();
  WAIT_FOR(collection.folders().front().name == "Shelf two", 5000);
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
      // A screen reader hears the rating's text where the eye sees its stars.
      QAccessibleInterface* cell =
          QAccessible::queryAccessibleInterface(again.table())->tableInterface()->cellAt(row, section);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->text(QAccessible::Name), again.table()->model()->index(row, section).data().toString());
      EXPECT_FALSE(cell->text(QAccessible::Name).isEmpty());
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

// The cards' menu, Delete keys and drags of the table, with the sidebar's drops and the trash's questions.
class CardCommandsWindowTest : public CollectionWindowTest {
 protected:
  // The question over the window with that title, once it shows.
  static QMessageBox* question(CollectionWindow& window, const QString& title) {
    QMessageBox* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          for (auto* box : window.findChildren<QMessageBox*>())
            if (box->isVisible() && box->text() == title) found = box;
          return found != nullptr;
        },
        5000);
    return found;
  }
  static void press(QMessageBox* box, const QString& button) {
    for (QAbstractButton* shown : box->buttons())
      if (shown->text() == button) shown->click();
  }
  static QPoint row_point(QTableView& table, int row) {
    return QPoint(5, table.rowViewportPosition(row) + 3);
  }
};

TEST_F(CardCommandsWindowTest, AUserFillsAListAndTrashesPutsBackAndErasesCardsFromTheTable) {
  CollectionWindow& window = open_ready();
  show_family(window);
  const auto& model = window.model();
  CardList list = model->collection().new_list(model::lists::ListKind::Simple);
  list.name = "To read";
  model->lists().save_list(list, std::nullopt, false);
  WAIT_FOR(model->collection().lists().size() == 1u, 5000);
  RowsTable& table = *window.table();

  // A right click outside the choice chooses that row alone; its menu adds the card to the list.
  table.selectRow(0);
  QMenu* menu = table.row_menu(row_point(table, 3));
  EXPECT_EQ(model->chosen().selected(), std::set<std::string>{model->rows().shown()[3].id});
  QAction* add = entry(menu, "Add to list");
  ASSERT_TRUE(add && add->menu());
  ASSERT_TRUE(entry(add->menu(), "To read"));
  entry(add->menu(), "To read")->trigger();
  WAIT_FOR(window.status_label()->text() == "Cards added to “To read”: 1", 5000);
  EXPECT_FALSE(entry(menu, "Remove from “To read”"));
  ASSERT_TRUE(entry(menu, "Move to trash…"));

  // Rows dragged onto the list join it once; plain text is refused, and so is the all-cards row.
  table.selectionModel()->select(QItemSelection(table.model()->index(3, 0), table.model()->index(4, 0)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  std::unique_ptr<QMimeData> dragged(
      table.model()->mimeData({table.model()->index(3, 0), table.model()->index(4, 1)}));
  SidebarTree& tree = *window.sidebar()->tree();
  const QModelIndex list_row = tree.index_of({SidebarKind::List, list.id});
  ASSERT_TRUE(list_row.isValid());
  // Their picture hangs below and right of the pointer, leaving the sidebar row it points at in sight.
  {
    const QPoint from = row_point(table, 3);
    QTest::mousePress(table.viewport(), Qt::LeftButton, {}, from);
    // The first move says a drag begins, the next one starts it.
    QTest::mouseMove(table.viewport(), from + QPoint(20, 20));
    QTest::mouseMove(table.viewport(), from + QPoint(40, 40));
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, {}, from + QPoint(40, 40));
    // The drag's object stays with the table until the event loop next runs.
    const auto drags = table.findChildren<QDrag*>();
    ASSERT_EQ(drags.size(), 1);
    const QPoint hot = drags.front()->hotSpot();
    EXPECT_GE(drags.front()->pixmap().height(), 2 * table.rowHeight(3));
    EXPECT_LT(hot.x(), 0);
    EXPECT_LE(hot.y(), -window.sidebar()->visualRect(list_row).height());
  }
  QMimeData plain;
  plain.setText("c1\nc2");
  EXPECT_FALSE(tree.canDropMimeData(&plain, Qt::CopyAction, -1, -1, list_row));
  EXPECT_FALSE(tree.canDropMimeData(dragged.get(), Qt::CopyAction, -1, -1, all_cards(window)));
  EXPECT_TRUE(tree.dropMimeData(dragged.get(), Qt::CopyAction, -1, -1, list_row));
  WAIT_FOR(window.status_label()->text() == "Cards added to “To read”: 2", 5000);
  window.sidebar()->setCurrentIndex(list_row);
  WAIT_FOR(model->current_list() && !model->rows().loading() && table.model()->rowCount() == 2, 5000);

  // Delete in the simple list takes the card out at once; Ctrl+Delete asks to put it in the trash.
  table.selectRow(0);
  const std::string kept = model->rows().shown()[1].id;
  QTest::keyClick(&table, Qt::Key_Delete);
  WAIT_FOR(table.model()->rowCount() == 1, 5000);
  table.selectRow(0);
  QTest::keyClick(&table, Qt::Key_Delete, Qt::ControlModifier);
  QMessageBox* asked = question(window, "Move this card to the trash?");
  ASSERT_TRUE(asked);
  press(asked, "Cancel");
  WAIT_FOR(model->part<CardQuestions>().trashing().empty(), 5000);
  EXPECT_EQ(table.model()->rowCount(), 1);

  // In the family, Delete asks; confirming puts the two chosen cards in the trash as one step.
  show_family(window);
  table.selectionModel()->select(QItemSelection(table.model()->index(0, 0), table.model()->index(1, 0)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTest::keyClick(&table, Qt::Key_Backspace);
  asked = question(window, "Move these cards to the trash (2)?");
  ASSERT_TRUE(asked);
  press(asked, "Move to trash");
  WAIT_FOR(table.model()->rowCount() == 28, 5000);
  EXPECT_EQ(window.status_label()->text(), "Cards moved to the trash: 2");

  // In the trash, the menu puts a card back and the Delete key is not used.
  const QModelIndex trash_row = tree.index_of({SidebarKind::Trash, ""});
  window.sidebar()->setCurrentIndex(trash_row);
  WAIT_FOR(model->rows().source()->kind == SourceKind::Trash && !model->rows().loading() &&
               table.model()->rowCount() == 2,
           5000);
  EXPECT_FALSE(tree.canDropMimeData(dragged.get(), Qt::CopyAction, -1, -1, trash_row));
  menu = table.row_menu(row_point(table, 0));
  EXPECT_EQ(seen_text(*menu->actions().front()), "Open in a panel");
  EXPECT_EQ(seen_text(*menu->actions().back()), "Split the list");
  ASSERT_TRUE(entry(menu, "Put back"));
  EXPECT_FALSE(entry(menu, "Move to trash…"));
  entry(menu, "Put back")->trigger();
  WAIT_FOR(table.model()->rowCount() == 1, 5000);
  // Below the last row, the split item alone.
  EXPECT_EQ(table.row_menu(QPoint(5, table.viewport()->height() - 2))->actions().size(), 1);

  // The trash's menu empties it after its question.
  QAction* empty = entry(window.sidebar()->menu_for(trash_row), "Empty the trash…");
  ASSERT_TRUE(empty);
  empty->trigger();
  asked = question(window, "Empty the trash?");
  ASSERT_TRUE(asked);
  press(asked, "Erase (1)");
  WAIT_FOR(window.status_label()->text() == "Cards erased: 1", 10000);
  WAIT_FOR(table.model()->rowCount() == 0, 5000);
  EXPECT_EQ(library_->collections().front().cards, 29);
}

// A card leaving the table, to the trash or as a new card given up, takes only its own row: the rows
// before it keep their cards and cells, and choosing one chooses that card.
TEST_F(CardCommandsWindowTest, TheRowsAroundACardThatLeavesTheTableKeepTheirCards) {
  CollectionWindow& window = open_ready();
  show_family(window);
  const auto& model = window.model();
  RowsTable& table = *window.table();
  const auto shown = [&] {
    std::vector<std::pair<std::string, std::vector<QString>>> rows;
    for (int row = 0; row < table.model()->rowCount(); ++row) {
      std::vector<QString> cells;
      for (int at = 0; at < table.model()->columnCount(); ++at)
        cells.push_back(table.model()->index(row, at).data().toString());
      rows.emplace_back(model->rows().shown()[static_cast<std::size_t>(row)].id, std::move(cells));
    }
    return rows;
  };
  auto expected = shown();
  ASSERT_EQ(expected.size(), 30u);

  table.selectRow(5);
  QTest::keyClick(&table, Qt::Key_Delete);
  QMessageBox* asked = question(window, "Move this card to the trash?");
  ASSERT_TRUE(asked);
  press(asked, "Move to trash");
  WAIT_FOR(table.model()->rowCount() == 29, 5000);
  expected.erase(expected.begin() + 5);
  EXPECT_EQ(shown(), expected);

  QApplication::setActiveWindow(&window);
  table.setFocus();
  QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
  WAIT_FOR(table.model()->rowCount() == 30 && model->chosen().editing(), 5000);
  // Escape in the new card's pane gives it up.
  QWidget* pane = window.findChild<QWidget*>("cardPane");
  ASSERT_TRUE(pane);
  CardView* view = pane->findChild<CardView*>("cardView");
  ASSERT_TRUE(view);
  QTest::keyClick(view, Qt::Key_Escape);
  WAIT_FOR(table.model()->rowCount() == 29, 5000);
  EXPECT_EQ(shown(), expected);

  table.selectRow(0);
  WAIT_FOR(model->chosen().selected() == std::set<std::string>{expected[0].first}, 5000);
}

// A name is shown as it was typed, never read as markup, in the title that follows it.
TEST_F(CardCommandsWindowTest, AListsNameWithMarkupStaysTextInTheEditorsTitle) {
  CollectionWindow& window = open_ready();
  SidebarView& sidebar = *window.sidebar();
  QAction* make = entry(sidebar.menu_for({}), "New smart list…");
  ASSERT_TRUE(make);
  make->trigger();
  auto* editor = dynamic_cast<ListEditor*>(sidebar.open_dialog());
  ASSERT_TRUE(editor);
  editor->name_field()->setText("Best");
  QTest::keyClick(editor->name_field(), Qt::Key_Return);
  WAIT_FOR(window.model()->current_list(), 5000);
  const std::string id = window.model()->current_list()->id;
  QAction* edit = entry(sidebar.menu_for(sidebar.tree()->index_of({SidebarKind::List, id})), "Edit…");
  ASSERT_TRUE(edit);
  edit->trigger();
  editor = dynamic_cast<ListEditor*>(sidebar.open_dialog());
  ASSERT_TRUE(editor);
  editor->name_field()->setText("<img src=\"cover.png\"><b>Best</b>");
  auto* title = editor->findChild<QLabel*>();
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "“<img src=\"cover.png\"><b>Best</b>”");
  EXPECT_TRUE(title->textFormat() == Qt::PlainText || !Qt::mightBeRichText(title->text()));
}

TEST_F(CardCommandsWindowTest, ASmartListMadeAndEditedInTheSheetShowsTheCardsItsConditionsSelect) {
  CollectionWindow& window = open_ready();
  SidebarView& sidebar = *window.sidebar();
  const auto& model = window.model();
  QAction* make = entry(sidebar.menu_for({}), "New smart list…");
  ASSERT_TRUE(make);
  make->trigger();
  auto* editor = dynamic_cast<ListEditor*>(sidebar.open_dialog());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->save_button()->text(), "Create");
  editor->name_field()->setText("  \t");
  EXPECT_FALSE(editor->save_button()->isEnabled());
  editor->name_field()->setText(" Good books ");
  EXPECT_TRUE(editor->save_button()->isEnabled());

  // A condition on the rating: its field, then its operator, then a typed value, each recounting.
  ASSERT_TRUE(editor->add_button());
  editor->add_button()->click();
  const auto row = [&] { return editor->findChild<QWidget*>("condition:0"); };
  WAIT_FOR(row() && row()->isVisible(), 5000);
  auto* field = row()->findChild<QComboBox*>("field");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->currentText(), "Titre");
  EXPECT_EQ(row()->findChild<QComboBox*>("operator")->currentData().toString(), "contains");
  const int note = field->findText("Note");
  ASSERT_GE(note, 0);
  field->activated(note);
  WAIT_FOR(row()->findChild<QComboBox*>("field")->currentText() == "Note", 5000);
  auto* op = row()->findChild<QComboBox*>("operator");
  op->activated(op->findData("ge"));
  WAIT_FOR(row()->findChild<QComboBox*>("operator")->currentData().toString() == "ge", 5000);
  auto* value = row()->findChild<QLineEdit*>("value");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->placeholderText(), "Number");
  QTest::keyClicks(value, "4");
  const std::set<std::string> selected = [&] {
    const auto ids = model->collection().store()->cards(editor->edited(), today_key(scheduler_->now()));
    return std::set<std::string>(ids.begin(), ids.end());
  }();
  EXPECT_EQ(editor->found(), static_cast<std::int64_t>(selected.size()));
  EXPECT_EQ(editor->findChild<QLabel*>("found")->text().toStdString(),
            phrases::list_found(static_cast<std::int64_t>(selected.size())));
  QTest::keyClick(editor->name_field(), Qt::Key_Return);
  WAIT_FOR(model->current_list() && model->current_list()->name == "Good books" && !model->rows().loading(),
           5000);
  const auto shown = [&] {
    std::set<std::string> ids;
    for (const auto& r : model->rows().shown()) ids.insert(r.id);
    return ids;
  };
  WAIT_FOR(shown() == selected, 5000);

  // Edited, its rows follow its new condition.
  const CardList stored = *model->current_list();
  QAction* edit = entry(sidebar.menu_for(sidebar.tree()->index_of({SidebarKind::List, stored.id})), "Edit…");
  ASSERT_TRUE(edit);
  edit->trigger();
  editor = dynamic_cast<ListEditor*>(sidebar.open_dialog());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->findChild<QLabel*>()->text(), "“Good books”");
  EXPECT_EQ(editor->save_button()->text(), "Save");
  value = editor->findChild<QWidget*>("condition:0")->findChild<QLineEdit*>("value");
  value->selectAll();
  QTest::keyClicks(value, "1");
  CardList wanted = stored;
  wanted.conditions[0].value = json::Value(1.0);
  const auto more = model->collection().store()->cards(wanted, today_key(scheduler_->now()));
  EXPECT_EQ(editor->found(), static_cast<std::int64_t>(more.size()));
  editor->save_button()->click();
  WAIT_FOR(shown().size() == more.size(), 5000);
  EXPECT_GE(more.size(), selected.size());
}

// In French, a condition's operator menu offers each field type's operators in that language's own words.
TEST_F(CardCommandsWindowTest, ASmartListsOperatorsReadInFrench) {
  phrases::use_locale({.language = "fr", .grouping = "\u202f", .decimal = ","});
  CollectionWindow& window = open_ready();
  SidebarView& sidebar = *window.sidebar();
  QAction* make = entry(sidebar.menu_for({}), "Nouvelle liste intelligente…");
  ASSERT_TRUE(make);
  make->trigger();
  auto* editor = dynamic_cast<ListEditor*>(sidebar.open_dialog());
  ASSERT_TRUE(editor);
  editor->add_button()->click();
  const auto row = [&] { return editor->findChild<QWidget*>("condition:0"); };
  WAIT_FOR(row() && row()->isVisible(), 5000);

  const std::vector<std::pair<QString, std::vector<std::string>>> cases = {
      {"Genres", {"contient la valeur"}},
      {"Lu", {"cochée", "non cochée"}},
      {"Prêt", {"pas prêté", "prêté", "prêté et dans les temps", "prêté et en retard"}}};
  for (const auto& [label, operators] : cases) {
    auto* field = row()->findChild<QComboBox*>("field");
    const int at = field->findText(label);
    ASSERT_GE(at, 0) << label.toStdString();
    field->activated(at);
    WAIT_FOR(row()->findChild<QComboBox*>("field")->currentText() == label, 5000);
    auto* op = row()->findChild<QComboBox*>("operator");
    std::vector<std::string> offered;
    for (int item = 0; item < op->count(); ++item) offered.push_back(op->itemText(item).toStdString());
    EXPECT_EQ(offered, operators) << label.toStdString();
  }
  editor->reject();
}

// A condition on a number of a list of all families, its operator the longest one: the family, field and
// operator menus and the value field stand side by side, none cut below what it needs, inside the sheet.
TEST_F(CardCommandsWindowTest, AConditionRowShowsItsMenusWholeSideBySide) {
  CollectionWindow& window = open_ready();
  QAction* make = entry(window.sidebar()->menu_for({}), "New smart list…");
  ASSERT_TRUE(make);
  make->trigger();
  auto* editor = dynamic_cast<ListEditor*>(window.sidebar()->open_dialog());
  ASSERT_TRUE(editor);
  editor->add_button()->click();
  const auto row = [&] { return editor->findChild<QWidget*>("condition:0"); };
  WAIT_FOR(row() && row()->isVisible(), 5000);
  auto* field = row()->findChild<QComboBox*>("field");
  field->activated(field->findText("Note"));
  WAIT_FOR(row()->findChild<QComboBox*>("field")->currentText() == "Note", 5000);
  auto* op = row()->findChild<QComboBox*>("operator");
  op->activated(op->findData("ge"));
  WAIT_FOR(row()->findChild<QComboBox*>("operator")->currentText() == "greater than or equal to", 5000);
  QApplication::processEvents();

  std::vector<QWidget*> controls;
  for (const char* name : {"family", "field", "operator", "value"}) {
    auto* control = row()->findChild<QWidget*>(name);
    ASSERT_TRUE(control) << name;
    controls.push_back(control);
  }
  // The family and field menus keep their fixed widths; the operator's shows its longest entry.
  EXPECT_EQ(controls[0]->width(), 140);
  EXPECT_EQ(controls[1]->width(), 170);
  EXPECT_GE(controls[2]->width(), controls[2]->sizeHint().width());
  EXPECT_GE(controls[3]->width(), 120);
  for (std::size_t i = 1; i < controls.size(); ++i)
    EXPECT_LE(controls[i - 1]->geometry().right(), controls[i]->geometry().left())
        << controls[i]->objectName().toStdString();
  const QRect remove = row()->findChild<QWidget*>("remove")->geometry();
  EXPECT_LE(controls.back()->geometry().right(), remove.left());
  EXPECT_LE(row()->mapTo(editor, remove.bottomRight()).x(), editor->width());
}

TEST_F(CardCommandsWindowTest, AListsChosenIconAndColourStayAfterARelaunch) {
  CollectionWindow& window = open_ready();
  CardList list = window.model()->collection().new_list(model::lists::ListKind::Smart);
  list.name = "Stars";
  list.icon = "q4:wines/wine_color";
  window.model()->lists().save_list(list, std::nullopt, false);
  WAIT_FOR(window.model()->collection().lists().size() == 1u, 5000);
  SidebarView& sidebar = *window.sidebar();
  QAction* change =
      entry(sidebar.menu_for(sidebar.tree()->index_of({SidebarKind::List, list.id})), "Change icon…");
  ASSERT_TRUE(change);
  change->trigger();
  IconPicker* picker = sidebar.icon_picker();
  ASSERT_TRUE(picker);
  // A picture opens the pictures' page, and keeps the colours away.
  EXPECT_TRUE(picker->shows_pictures());
  auto* red = picker->findChild<QToolButton*>("color:red");
  ASSERT_TRUE(red);
  EXPECT_FALSE(red->isEnabled());
  picker->show_pictures(false);
  auto* star = picker->findChild<QToolButton*>("icon:star");
  ASSERT_TRUE(star);
  star->click();
  WAIT_FOR(window.model()->collection().list(list.id)->icon == "star", 5000);
  EXPECT_TRUE(red->isEnabled());
  red->click();
  WAIT_FOR(window.model()->collection().list(list.id)->color == "red", 5000);
  EXPECT_TRUE(picker->findChild<QToolButton*>("icon:star")->isChecked());
  picker->close();

  window.close();
  CollectionWindow& again = open_ready();
  WAIT_FOR(again.model()->collection().lists().size() == 1u, 5000);
  const CardList kept = again.model()->collection().lists().front();
  EXPECT_EQ(kept.icon, "star");
  EXPECT_EQ(kept.color, "red");
}

TEST_F(CardCommandsWindowTest, RenamingAGroupAsksBeforeItMergesIntoAnother) {
  CollectionWindow& window = open_ready();
  show_family(window);
  const auto& model = window.model();
  pane_settings::set_pane_view(*model, model::views::PaneView::Grid, 0);
  pane_settings::set_pane_group_field(*model, "Langue", 0);
  pane_settings::set_pane_grouped(*model, true, 0);
  WAIT_FOR(!model->groups().groups().empty() && model->groups().groups()[0].size() >= 3, 5000);
  const auto groups = model->groups().groups()[0];
  auto& renaming = model->part<GroupRenaming>();
  auto* dialogs = dynamic_cast<GroupDialogs*>(window.findChild<QObject*>("groupDialogs"));
  ASSERT_TRUE(dialogs);

  // The dialog opens with the group's name and the field its name goes into.
  renaming.ask(groups[0]);
  WAIT_FOR(dialogs->rename_dialog() && dialogs->rename_dialog()->isVisible(), 5000);
  EXPECT_EQ(dialogs->name_field()->text().toStdString(), groups[0].name);
  EXPECT_EQ(renaming.rename_hint(),
            phrases::group_rename_hint(static_cast<std::int64_t>(groups[0].cards.size()), "Langue"));

  // A name of another group asks first; Cancel leaves both groups as they were.
  const std::string other = groups[1].name;
  // Its buttons read the interface language's tables, French here, where Qt has no catalogue loaded.
  dialogs->name_field()->setText(QString::fromStdString(" " + other + " "));
  phrases::use_locale({.language = "fr"});
  dialogs->rename_dialog()->accept();
  const QString title = QString::fromStdString(phrases::group_merge_question(groups[0].name, other));
  WAIT_FOR(dialogs->merge_question() && dialogs->merge_question()->text() == title, 5000);
  QStringList buttons;
  for (QAbstractButton* button : dialogs->merge_question()->buttons()) buttons << button->text();
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"Annuler", "Réunir"}));
  phrases::use_locale({});
  dialogs->merge_question()->button(QMessageBox::Cancel)->click();
  WAIT_FOR(!renaming.merging(), 5000);
  EXPECT_EQ(model->groups().groups()[0].size(), groups.size());

  // Asked again, Merge renames the group's cards into the other group.
  renaming.ask(groups[0]);
  WAIT_FOR(dialogs->rename_dialog() && dialogs->rename_dialog()->isVisible(), 5000);
  dialogs->name_field()->setText(QString::fromStdString(other));
  dialogs->rename_dialog()->accept();
  WAIT_FOR(dialogs->merge_question() && dialogs->merge_question()->isVisible(), 5000);
  for (QAbstractButton* button : dialogs->merge_question()->buttons())
    if (button->text() == "Merge") button->click();
  WAIT_FOR(model->groups().groups()[0].size() == groups.size() - 1, 5000);
  const auto merged = pane_groups::group_with_id(*model, groups[1].id);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->cards.size(), groups[0].cards.size() + groups[1].cards.size());
}

}  // namespace
}  // namespace quillex::app
