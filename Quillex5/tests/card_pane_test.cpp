// The card pane in a collection window on the real event loop, offscreen, over a demo collection: a chosen
// card on its layout with its tabs, a field edited by a double click and Return, undone and redone from the
// Edit menu, an edition cancelled, a new card, the pane's edge, and typed text that survives a killed
// process.
#include "Quillex5/ui/card/card_pane.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Quillex5/model/card/card_display.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/ui/card/card_fields.hpp"
#include "Quillex5/ui/table/card_area.hpp"
#include "Quillex5/ui/window/collection_window.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;

// The folder a child run of this program types into until it is killed; unset in every other run.
constexpr const char* child_folder_variable = "QUILLEX_CARD_PANE_CHILD";

// A library on a data folder, as one launch of the application makes it, with its windows.
struct Launch {
  explicit Launch(const fs::path& folder) {
    application();
    phrases::use_locale({});
    card_display::use_locale("en_US");
    defaults->set_text("dataRoot", folder.string());
    defaults->set_text("demo", "30");
    library = std::make_shared<Library>(
        Library::Setup{folder.string(), folder.string(), defaults, scheduler->scheduling(), nullptr, true});
    link = std::make_shared<LibraryLink>(library, std::make_shared<core_services::AppSettings>(defaults));
  }
  ~Launch() {
    windows.clear();
    library.reset();
  }

  CollectionWindow& open_window() {
    windows.push_back(
        std::make_unique<CollectionWindow>(library, link, scheduler->scheduling(), std::nullopt));
    CollectionWindow& window = *windows.back();
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(1400, 800);
    window.show();
    window.open_initial_collection();
    return window;
  }

  std::shared_ptr<core_services::MemoryPreferences> defaults =
      std::make_shared<core_services::MemoryPreferences>();
  std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
  std::shared_ptr<Library> library;
  std::shared_ptr<LibraryLink> link;
  std::vector<std::unique_ptr<CollectionWindow>> windows;
};

CardArea& card_area(CollectionWindow& window) { return *window.findChild<CardArea*>("cardArea"); }

// A copy: the model replaces its fields whenever it reads the family again.
Field field_labelled(const AppModel& model, const std::string& label) {
  return *std::ranges::find(model.collection().fields(), label, &Field::label);
}

// The book family shown, its card at the row chosen.
std::string choose_row(CollectionWindow& window, int row) {
  window.table()->selectRow(row);
  return *window.model()->chosen().shown_card();
}

bool shows(const QTableView& table, const QString& text) {
  for (int row = 0; row < table.model()->rowCount(); ++row)
    for (int column = 0; column < table.model()->columnCount(); ++column)
      if (table.model()->index(row, column).data().toString() == text) return true;
  return false;
}

void show_books(CollectionWindow& window) {
  QTRY_VERIFY_WITH_TIMEOUT(!window.model()->collection().families().empty(), 20000);
  window.sidebar()->setCurrentIndex(window.sidebar()->model()->index(0, 0));
  QTRY_COMPARE_WITH_TIMEOUT(window.table()->model()->rowCount(), 30, 20000);
}

// Double-clicks the reading view of the field and answers its text input once it has appeared.
QLineEdit* edit_field(CardPane& pane, const Field& field) {
  QWidget* reader = nullptr;
  [&] {
    QTRY_VERIFY_WITH_TIMEOUT(
        (reader = pane.findChild<QWidget*>(QString::fromStdString("reader." + field.id))), 5000);
  }();
  if (!reader) return nullptr;
  QTest::mouseDClick(reader, Qt::LeftButton);
  QLineEdit* input = nullptr;
  [&] {
    QTRY_VERIFY_WITH_TIMEOUT(
        (input = pane.findChild<QLineEdit*>(QString::fromStdString("input." + field.id))), 5000);
  }();
  return input;
}

void retype(QLineEdit& input, const QString& text) {
  QTest::keyClick(&input, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(&input, text);
}

class CardPaneTest : public ::testing::Test {
 protected:
  CardPaneTest()
      : folder_(fs::temp_directory_path() /
                ("quillex-pane-" + std::to_string(::getpid()) + "-" + std::to_string(++made_))) {}
  ~CardPaneTest() override { fs::remove_all(folder_); }

  inline static int made_ = 0;
  fs::path folder_;
};

TEST_F(CardPaneTest, AChosenCardIsReadOnItsLayoutEditedUndoneCancelledAndANewCardMade) {
  Launch launch(folder_);
  CollectionWindow& window = launch.open_window();
  QTRY_VERIFY_WITH_TIMEOUT(!window.model()->collection().families().empty(), 20000);
  AppModel& model = *window.model();

  // A layout of two tabs for the books: the main fields, then the volume on a tab of its own.
  {
    const auto store = model.collection().store();
    const Family family = model.collection().families().front();
    const auto fields = store->fields(family.id, false);
    const auto by_label = [&](const std::string& label) {
      return std::ranges::find(fields, label, &Field::label)->id;
    };
    using model::layout::Item;
    CardLayout layout;
    layout.columns = 12;
    layout.tabs = {{"",
                    {Item{Item::Content::field(by_label("Titre")), 0, 0, 12, 1},
                     Item{Item::Content::field(by_label("Éditeur")), 0, 1, 6, 1}}},
                   {"Volume", {Item{Item::Content::field(by_label("Tome")), 0, 0, 4, 1}}}};
    JSONValue::Object line = *JSONValue::from(layout.line(family.id)).as_object();
    line.set("updatedAt", "2026-01-01T00:00:00.000Z");
    line.set("updatedBy", "pc-test");
    LineState lines;
    lines.tables["layouts"][family.id] = JSONValue(line);
    store->put_lines(lines);
  }
  show_books(window);
  CardArea& area = card_area(window);
  CardPane& pane = *area.pane();

  // Choosing a card shows it read on its layout, with its two tabs.
  const std::string card = choose_row(window, 0);
  QTRY_VERIFY_WITH_TIMEOUT(pane.card_view()->tabs() != nullptr, 5000);
  QTabBar& tabs = *pane.card_view()->tabs();
  ASSERT_EQ(tabs.count(), 2);
  EXPECT_EQ(tabs.tabText(0).toStdString(), "General");
  EXPECT_EQ(tabs.tabText(1).toStdString(), "Volume");
  const Field& title = field_labelled(model, "Titre");
  const std::string old_title = model.chosen().values().at(title.id).as_string()
                                    ? *model.chosen().values().at(title.id).as_string()
                                    : "";
  ASSERT_FALSE(old_title.empty());
  tabs.setCurrentIndex(1);
  EXPECT_EQ(model.chosen().tab(), (std::optional<AppModel::CardTabChoice>{{card, 1}}));
  QTRY_VERIFY_WITH_TIMEOUT(
      pane.findChild<QWidget*>(QString::fromStdString("reader." + field_labelled(model, "Tome").id)), 5000);
  pane.card_view()->tabs()->setCurrentIndex(0);

  // A double click on the title edits it; typing and Return save it and the table row follows.
  QLineEdit* input = edit_field(pane, title);
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(model.chosen().editing());
  retype(*input, "A title typed in the pane");
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_EQ(*model.chosen().values().at(title.id).as_string(), "A title typed in the pane");
  QTRY_VERIFY_WITH_TIMEOUT(shows(*window.table(), "A title typed in the pane"), 5000);
  QTest::mouseClick(pane.edition_bar()->done_button(), Qt::LeftButton);
  EXPECT_FALSE(model.chosen().editing());

  // Edit ▸ Undo names the step after the field, reverts it, and Redo applies it again.
  QAction& undo = *area.undo_action();
  emit window.menuBar()->actions().front()->menu()->aboutToShow();
  EXPECT_EQ(undo.text().toStdString(), "Undo typing in “Titre”");
  undo.trigger();
  QTRY_VERIFY_WITH_TIMEOUT(shows(*window.table(), QString::fromStdString(old_title)), 5000);
  EXPECT_FALSE(shows(*window.table(), "A title typed in the pane"));
  EXPECT_EQ(area.redo_action()->text().toStdString(), "Redo typing in “Titre”");
  area.redo_action()->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(shows(*window.table(), "A title typed in the pane"), 5000);

  // Cancel puts back what the card held when its edition began, typed text included.
  const auto& rows = model.rows().shown();
  window.table()->selectRow(static_cast<int>(std::ranges::find(rows, card, &CardRow::id) - rows.begin()));
  ASSERT_EQ(model.chosen().shown_card(), card);
  QLineEdit* again = edit_field(pane, title);
  ASSERT_NE(again, nullptr);
  retype(*again, "Typed, then cancelled");
  QTest::mouseClick(pane.edition_bar()->cancel_button(), Qt::LeftButton);
  EXPECT_FALSE(model.chosen().editing());
  EXPECT_EQ(*model.chosen().values().at(title.id).as_string(), "A title typed in the pane");
  QTRY_VERIFY_WITH_TIMEOUT(shows(*window.table(), "A title typed in the pane"), 5000);
  EXPECT_FALSE(shows(*window.table(), "Typed, then cancelled"));
  EXPECT_EQ(undo.text().toStdString(), "Undo discarding the changes");

  // Ctrl+N makes a card of the family shown, chosen and edited on its title.
  window.activateWindow();
  EXPECT_EQ(area.new_card_action()->shortcut(), QKeySequence(QKeySequence::New));
  if (QTest::qWaitForWindowActive(&window))
    QTest::keySequence(&window, QKeySequence::New);
  else
    area.new_card_action()->trigger();
  QTRY_COMPARE_WITH_TIMEOUT(window.table()->model()->rowCount(), 31, 5000);
  ASSERT_EQ(model.chosen().selected().size(), 1u);
  EXPECT_NE(*model.chosen().shown_card(), card);
  EXPECT_TRUE(model.chosen().editing());
  ASSERT_TRUE(model.chosen().edition());
  EXPECT_TRUE(model.chosen().edition()->is_new);
  QTRY_VERIFY_WITH_TIMEOUT(pane.findChild<QLineEdit*>(QString::fromStdString("input." + title.id)), 5000);
}

TEST_F(CardPaneTest, ThePaneEdgeResizesWithinBoundsAndTheWidthIsKept) {
  Launch launch(folder_);
  CollectionWindow& window = launch.open_window();
  CardArea& area = card_area(window);
  QTRY_VERIFY_WITH_TIMEOUT(area.width() > 1000, 5000);
  EXPECT_EQ(area.card_width(), default_card_width);
  PaneEdge& edge = *area.edge();
  const QPoint middle(4, edge.height() / 2);
  QTest::mousePress(&edge, Qt::LeftButton, {}, middle);
  QTest::mouseMove(&edge, middle + QPoint(-100, 0));
  EXPECT_EQ(area.card_width(), 560);
  QTest::mouseMove(&edge, middle + QPoint(300, 0));
  EXPECT_EQ(area.card_width(), 320);
  QTest::mouseRelease(&edge, Qt::LeftButton, {}, middle + QPoint(300, 0));
  EXPECT_EQ(area.pane()->width(), 320);
  EXPECT_EQ(launch.defaults->text(CardArea::width_key), "320");

  // Another window starts at the kept width.
  CollectionWindow& second = launch.open_window();
  EXPECT_EQ(card_area(second).card_width(), 320);
}

// Not a test of its own: the child run of the next test, which types into a card until it is killed.
TEST(CardPaneChild, TypesIntoACardUntilKilled) {
  const char* folder = std::getenv(child_folder_variable);
  if (!folder) GTEST_SKIP() << "run by CardPaneTest.TypedTextOfAKilledProcessIsWrittenAtTheNextLaunch";
  Launch launch(folder);
  CollectionWindow& window = launch.open_window();
  show_books(window);
  const std::string card = choose_row(window, 0);
  const Field& title = field_labelled(*window.model(), "Titre");
  QLineEdit* input = edit_field(*card_area(window).pane(), title);
  ASSERT_NE(input, nullptr);
  retype(*input, "Typed before the kill");
  // A pause of more than a second keeps the draft.
  QTest::qWait(1500);
  {
    std::ofstream marker(fs::path(folder) / "typed.tmp");
    marker << card << "\n" << title.id << "\n" << *window.model()->collection().id() << "\n";
  }
  fs::rename(fs::path(folder) / "typed.tmp", fs::path(folder) / "typed");
  for (;;) QTest::qWait(1000);
}

TEST_F(CardPaneTest, TypedTextOfAKilledProcessIsWrittenAtTheNextLaunch) {
  const fs::path child_folder = folder_ / "child";
  fs::create_directories(child_folder);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv(child_folder_variable, child_folder.c_str(), 1);
    ::execl("/proc/self/exe", "quillex_app_tests", "--gtest_filter=CardPaneChild.TypesIntoACardUntilKilled",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto marker = child_folder / "typed";
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  int status = 0;
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < give_up &&
         ::waitpid(child, &status, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(fs::exists(marker)) << "the child never typed";
  std::ifstream read(marker);
  std::string card, field, collection;
  std::getline(read, card);
  std::getline(read, field);
  std::getline(read, collection);

  // The next launch writes the draft into the collection, once.
  {
    Launch next(child_folder);
    const auto content =
        core_services::CollectionStore(next.library->collection_path(collection), false).content(card);
    ASSERT_TRUE(content.values.contains(field));
    EXPECT_EQ(content.values.at(field), JSONValue("Typed before the kill"));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((child_folder / "drafts.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM draft", -1, &count, nullptr);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(count, 0), 0);
  sqlite3_finalize(count);
  sqlite3_close(db);
}

}  // namespace
}  // namespace quillex::app
