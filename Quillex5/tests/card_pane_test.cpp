// The card pane in a collection window on the real event loop, offscreen, over a demo collection: a chosen
// card on its layout with its tabs, a field edited by a double click and Return, undone and redone from the
// Edit menu, an edition cancelled, a new card, the pane's edge and its width in a narrower window, a field
// low on the card edited in view, Ctrl+Z in a field, Done offered for typed text, a refusal gone with its
// edition, the stars, check marks and long texts as drawn, several cards edited from the sheet, and typed
// text that survives a killed process.
#include "Quillex5/ui/card/card_pane.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/card/loans.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/library/library_quit.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/accessible_reading.hpp"
#include "Quillex5/tests/killed_at_call.hpp"
#include "Quillex5/tests/menu_text.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/pixels_near.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/card/card_fields.hpp"
#include "Quillex5/ui/card/floating_panel.hpp"
#include "Quillex5/ui/card/loan_views.hpp"
#include "Quillex5/ui/card/multi_card_view.hpp"
#include "Quillex5/ui/card/tags_field.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/kept_frames.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/table/card_area.hpp"
#include "Quillex5/ui/table/rows_table.hpp"
#include "Quillex5/ui/window/collection_window.hpp"
#include "Quillex5/ui/window/edit_commands.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;

// The folder a child run of this program types into until it is killed; unset in every other run.
constexpr const char* child_folder_variable = "QUILLEX_CARD_PANE_CHILD";

// A library on a data folder, as one launch of the application makes it, with its windows.
struct PaneLaunch {
  explicit PaneLaunch(const fs::path& folder, phrases::Locale locale = {}) {
    application();
    phrases::use_locale(std::move(locale));
    card_display::use_locale("en_US");
    defaults->set_text("dataRoot", folder.string());
    defaults->set_text("demo", "30");
    library = std::make_shared<Library>(
        Library::Setup{folder.string(), folder.string(), defaults, scheduler->scheduling(), nullptr, true});
    SitePublication::install(*library);
    link = std::make_shared<LibraryLink>(library, std::make_shared<core_services::AppSettings>(defaults));
  }
  ~PaneLaunch() {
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

// The family's first rating field, a copy as above.
Field rating_field(const AppModel& model) {
  using model::schema::FieldType;
  return *std::ranges::find(model.collection().fields(), std::optional<FieldType>(FieldType::Stars),
                            &Field::kind);
}

// The editor's star of the rating at that place, from 1; null until the editor has made it.
QToolButton* editor_star(const CardPane& pane, const Field& rating, int place) {
  return pane.findChild<QToolButton*>(
      QString::fromStdString("star." + rating.id + "." + std::to_string(place)));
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
  WAIT_FOR(!window.model()->collection().families().empty(), 20000);
  window.sidebar()->setCurrentIndex(
      window.sidebar()->tree()->find(QString::fromStdString(shared_texts::all_cards())));
  WAIT_FOR(!window.model()->rows().loading() && window.table()->model()->rowCount() == 30, 20000);
}

// Double-clicks the reading view of the field and answers its text input once it has appeared.
QLineEdit* edit_field(CardPane& pane, const Field& field) {
  QWidget* reader = nullptr;
  [&] {
    WAIT_FOR((reader = pane.findChild<QWidget*>(QString::fromStdString("reader." + field.id))), 5000);
  }();
  if (!reader) return nullptr;
  QTest::mouseDClick(reader, Qt::LeftButton);
  QLineEdit* input = nullptr;
  [&] {
    WAIT_FOR((input = pane.findChild<QLineEdit*>(QString::fromStdString("input." + field.id))), 5000);
  }();
  return input;
}

void retype(QLineEdit& input, const QString& text) {
  QTest::keyClick(&input, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(&input, text);
}

// Chooses that many rows from the top of the table.
void choose_first_rows(CollectionWindow& window, int count) {
  window.table()->selectionModel()->select(
      QItemSelection(window.table()->model()->index(0, 0), window.table()->model()->index(count - 1, 0)),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// A widget of that class the window shows now, if any: the card's views have no meta-object of their own.
template <class Widget>
Widget* shown_widget(QWidget& window) {
  for (QWidget* widget : window.findChildren<QWidget*>())
    if (auto* found = dynamic_cast<Widget*>(widget); found && found->isVisible()) return found;
  return nullptr;
}

class CardPaneTest : public ::testing::Test {
 protected:
  CardPaneTest()
      : folder_(fs::temp_directory_path() /
                ("quillex-pane-" + std::to_string(::getpid()) + "-" + std::to_string(++made_))) {}
  ~CardPaneTest() override { remove_window_folder(folder_); }

  inline static int made_ = 0;
  fs::path folder_;
};

TEST_F(CardPaneTest, AChosenCardIsReadOnItsLayoutEditedUndoneCancelledAndANewCardMade) {
  PaneLaunch launch(folder_);
  CollectionWindow& window = launch.open_window();
  WAIT_FOR(!window.model()->collection().families().empty(), 20000);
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
  // Written behind the window's back: it reads the family's layouts again.
  model.reread_family();
  show_books(window);
  CardArea& area = card_area(window);
  CardPane& pane = *area.pane();

  // Choosing a card shows it read on its layout, with its two tabs: a card with a volume, since a tab with
  // nothing to show is left out.
  const std::string volume = field_labelled(model, "Tome").id;
  std::string card;
  for (int row = 0; row < 30 && card.empty(); ++row) {
    const std::string chosen = choose_row(window, row);
    WAIT_FOR(model.chosen().lead() == chosen &&
                 model.chosen().values().contains(field_labelled(model, "Titre").id),
             5000);
    const auto found = model.chosen().values().find(volume);
    if (found != model.chosen().values().end() && !found->second.is_null()) card = chosen;
  }
  ASSERT_FALSE(card.empty());
  WAIT_FOR(pane.card_view()->tabs() != nullptr, 5000);
  QTabBar& tabs = *pane.card_view()->tabs();
  ASSERT_EQ(tabs.count(), 2);
  EXPECT_EQ(tabs.tabText(0).toStdString(), "General");
  EXPECT_EQ(tabs.tabText(1).toStdString(), "Volume");
  // The family's name heads the card; screen readers pass over the symbol before it.
  QWidget* header = pane.findChild<QWidget*>("familyHeader");
  ASSERT_TRUE(header);
  const QList<QLabel*> parts = header->findChildren<QLabel*>();
  ASSERT_EQ(parts.size(), 2);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(parts[0])->state().invisible);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(parts[1])->text(QAccessible::Name), parts[1]->text());
  const Field& title = field_labelled(model, "Titre");
  const std::string old_title = model.chosen().values().at(title.id).as_string()
                                    ? *model.chosen().values().at(title.id).as_string()
                                    : "";
  ASSERT_FALSE(old_title.empty());
  tabs.setCurrentIndex(1);
  EXPECT_EQ(model.chosen().tab(), (std::optional<CardTabChoice>{{card, 1}}));
  WAIT_FOR(pane.findChild<QWidget*>(QString::fromStdString("reader." + field_labelled(model, "Tome").id)),
           5000);
  pane.card_view()->tabs()->setCurrentIndex(0);

  // A double click on the title edits it; typing and Return save it and the table row follows.
  QLineEdit* input = edit_field(pane, title);
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(model.chosen().editing());
  retype(*input, "A title typed in the pane");
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_EQ(*model.chosen().values().at(title.id).as_string(), "A title typed in the pane");
  WAIT_FOR(shows(*window.table(), "A title typed in the pane"), 5000);
  QTest::mouseClick(pane.edition_bar()->done_button(), Qt::LeftButton);
  EXPECT_FALSE(model.chosen().editing());

  // Edit ▸ Undo names the step after the field, reverts it, and Redo applies it again.
  QAction& undo = *window.edit_commands()->undo();
  emit qobject_cast<QMenu*>(window.edit_commands()->undo()->associatedObjects().front())->aboutToShow();
  EXPECT_EQ(seen_text(undo), "Undo typing in “Titre”");
  undo.trigger();
  WAIT_FOR(shows(*window.table(), QString::fromStdString(old_title)), 5000);
  EXPECT_FALSE(shows(*window.table(), "A title typed in the pane"));
  EXPECT_EQ(seen_text(*window.edit_commands()->redo()), "Redo typing in “Titre”");
  window.edit_commands()->redo()->trigger();
  WAIT_FOR(shows(*window.table(), "A title typed in the pane"), 5000);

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
  WAIT_FOR(shows(*window.table(), "A title typed in the pane"), 5000);
  EXPECT_FALSE(shows(*window.table(), "Typed, then cancelled"));
  EXPECT_EQ(seen_text(undo), "Undo discarding the changes");

  // Ctrl+N makes a card of the family shown, chosen and edited on its title.
  window.activateWindow();
  EXPECT_EQ(window.edit_commands()->new_card()->shortcut(), QKeySequence(QKeySequence::New));
  if (QTest::qWaitForWindowActive(&window))
    QTest::keySequence(&window, QKeySequence::New);
  else
    window.edit_commands()->new_card()->trigger();
  WAIT_FOR((window.table()->model()->rowCount()) == (31), 5000);
  ASSERT_EQ(model.chosen().selected().size(), 1u);
  EXPECT_NE(*model.chosen().shown_card(), card);
  EXPECT_TRUE(model.chosen().editing());
  ASSERT_TRUE(model.chosen().edition());
  EXPECT_TRUE(model.chosen().edition()->is_new);
  WAIT_FOR(pane.findChild<QLineEdit*>(QString::fromStdString("input." + title.id)), 5000);
}

TEST_F(CardPaneTest, ThePaneEdgeResizesWithinBoundsAndTheWidthIsKept) {
  PaneLaunch launch(folder_);
  CollectionWindow& window = launch.open_window();
  CardArea& area = card_area(window);
  WAIT_FOR(area.width() > 1000, 5000);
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

// Where a widget stands in the viewport of the card page around it, and that viewport.
std::pair<QRect, QRect> in_page(QWidget& widget) {
  QWidget* up = widget.parentWidget();
  while (up && !qobject_cast<QScrollArea*>(up)) up = up->parentWidget();
  if (!up) return {};
  QWidget* viewport = static_cast<QScrollArea*>(up)->viewport();
  return {QRect(widget.mapTo(viewport, QPoint(0, 0)), widget.size()), viewport->rect()};
}

// The fields of the card's reading views of that type, from the top of the page down.
std::vector<Field> fields_read(CardPane& pane, const AppModel& model, model::schema::FieldType type) {
  std::vector<std::pair<int, Field>> found;
  for (QWidget* cell : pane.card_view()->cells()) {
    const std::string name = cell->objectName().toStdString();
    if (!name.starts_with("reader.")) continue;
    const auto& fields = model.collection().fields();
    const auto field = std::ranges::find(fields, name.substr(7), &Field::id);
    if (field != fields.end() && field->kind() == type)
      found.emplace_back(cell->mapTo(&pane, QPoint(0, 0)).y(), *field);
  }
  std::ranges::sort(found, {}, &std::pair<int, Field>::first);
  std::vector<Field> out;
  for (auto& [y, field] : found) out.push_back(std::move(field));
  return out;
}

std::string text_of(const AppModel& model, const Field& field) {
  const auto found = model.chosen().values().find(field.id);
  return found != model.chosen().values().end() && found->second.as_string() ? *found->second.as_string()
                                                                             : "";
}

TEST_F(CardPaneTest, AFieldLowOnTheCardIsEditedInViewAndCtrlZUndoesTypingThenTheWindowsStep) {
  PaneLaunch launch(folder_);
  CollectionWindow& window = launch.open_window();
  window.resize(1400, 460);
  show_books(window);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  AppModel& model = *window.model();
  CardArea& area = card_area(window);
  CardPane& pane = *area.pane();
  choose_row(window, 0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !fields_read(pane, model, model::schema::FieldType::Text).empty(); }, 5000));
  const std::vector<Field> texts = fields_read(pane, model, model::schema::FieldType::Text);
  ASSERT_FALSE(texts.empty());
  const Field low = texts.back();
  QWidget* reader = pane.findChild<QWidget*>(QString::fromStdString("reader." + low.id));
  ASSERT_NE(reader, nullptr);
  {
    const auto [at, shown] = in_page(*reader);
    ASSERT_FALSE(shown.contains(at)) << "the card is not taller than its pane";
  }

  // A double click on it edits the card with the focus in that field, scrolled into view.
  QLineEdit* input = edit_field(pane, low);
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return in_page(*input).second.contains(in_page(*input).first); }, 5000));

  // Typing written with Return is the window's step; typing since is the field's own, and the Edit menu
  // names and undoes that first.
  const std::string stored = text_of(model, low);
  const QString written = "Written with Return";
  retype(*input, written);
  QTest::keyClick(input, Qt::Key_Return);
  ASSERT_EQ(text_of(model, low), written.toStdString());
  QTest::keyClicks(input, " typed");
  QMenu& edit = *qobject_cast<QMenu*>(window.edit_commands()->undo()->associatedObjects().front());
  emit edit.aboutToShow();
  EXPECT_EQ(seen_text(*window.edit_commands()->undo()), "Undo typing in “" + low.label + "”");
  window.edit_commands()->undo()->trigger();
  EXPECT_EQ(input->text(), written);
  EXPECT_EQ(text_of(model, low), written.toStdString());

  // With nothing typed left to take back, Ctrl+Z in the field runs the window's step, as the menu said.
  emit edit.aboutToShow();
  EXPECT_EQ(seen_text(*window.edit_commands()->undo()), "Undo typing in “" + low.label + "”");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text_of(model, low) == stored; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return (input = pane.findChild<QLineEdit*>(QString::fromStdString("input." + low.id))) &&
               input->text() == QString::fromStdString(stored);
      },
      5000));
  // The card shown again after the undo keeps its place on the page: the field stays in view, and typing
  // goes on in it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }, 5000));
  EXPECT_TRUE(in_page(*input).second.contains(in_page(*input).first));
}

// A card being edited with nothing changed cannot be ended by the toolbar's Done nor the Edit menu's; text
// typed into a field and not yet written is a change: both offer Done at once, and Done writes it.
TEST_F(CardPaneTest, TheToolbarsDoneIsOfferedForTextTypedAndNotYetWritten) {
  PaneLaunch launch(folder_);
  CollectionWindow& window = launch.open_window();
  show_books(window);
  AppModel& model = *window.model();
  CardPane& pane = *card_area(window).pane();
  choose_row(window, 0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !fields_read(pane, model, model::schema::FieldType::Text).empty(); }, 5000));
  const Field field = fields_read(pane, model, model::schema::FieldType::Text).front();
  QLineEdit* input = edit_field(pane, field);
  ASSERT_NE(input, nullptr);
  QToolButton& done = *window.toolbar()->edit();
  QAction& menu_done = *window.edit_commands()->edit();
  WAIT_FOR(model.chosen().editing() && done.text().toStdString() == shared_texts::done(), 5000);
  EXPECT_FALSE(done.isEnabled());
  EXPECT_FALSE(menu_done.isEnabled());
  EXPECT_EQ(done.toolTip().toStdString(), phrases::text("card.nothingChangedHelp"));

  QTest::keyClicks(input, " typed");
  EXPECT_TRUE(done.isEnabled());
  EXPECT_TRUE(menu_done.isEnabled());
  EXPECT_EQ(done.toolTip().toStdString(), shared_texts::edit_help(true));
  const std::string typed = input->text().toStdString();
  QTest::mouseClick(&done, Qt::LeftButton);
  WAIT_FOR(!model.chosen().editing(), 5000);
  WAIT_FOR(text_of(model, field) == typed, 5000);
}

TEST_F(CardPaneTest, ARefusalGoesWithTheEditionAndANewCardsRowIsScrolledTo) {
  PaneLaunch launch(folder_);
  CollectionWindow& window = launch.open_window();
  window.resize(1400, 460);
  show_books(window);
  AppModel& model = *window.model();
  CardPane& pane = *card_area(window).pane();
  choose_row(window, 0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !fields_read(pane, model, model::schema::FieldType::Number).empty(); }, 5000));
  const Field number = fields_read(pane, model, model::schema::FieldType::Number).front();
  QLineEdit* input = edit_field(pane, number);
  ASSERT_NE(input, nullptr);
  retype(*input, "twelve");
  const std::string before = model.writing().status();
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_EQ(model.writing().status(), "“" + number.label + "” takes a number: this text was not kept.");
  QTest::mouseClick(pane.edition_bar()->cancel_button(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return model.writing().status() == before; }, 5000))
      << model.writing().status();

  // The new card's row, below the rows shown, comes into view.
  RowsTable& table = *window.table();
  const int last_shown = table.rowAt(table.viewport()->height() - 1);
  window.edit_commands()->new_card()->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return table.model()->rowCount() == 31; }, 5000));
  const auto at = table.cards()->row_of(*model.chosen().shown_card());
  ASSERT_TRUE(at);
  ASSERT_GT(*at, last_shown);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return table.viewport()->rect().contains(table.visualRect(table.model()->index(*at, 0)).center());
      },
      5000));
}

TEST_F(CardPaneTest, AWidePaneYieldsToANarrowWindowAndWidensAgainWithIt) {
  PaneLaunch launch(folder_);
  launch.defaults->set_text(CardArea::width_key, "800");
  CollectionWindow& window = launch.open_window();
  window.resize(1800, 700);
  show_books(window);
  CardArea& area = card_area(window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return area.card_width() == 800; }, 5000));
  const auto inside_window = [&](QWidget& widget) {
    return widget.isVisible() && widget.mapTo(&window, QPoint(widget.width(), 0)).x() <= window.width();
  };
  choose_row(window, 0);
  area.pane()->source().toggle_editing();
  ASSERT_TRUE(QTest::qWaitFor([&] { return area.pane()->edition_bar()->isVisible(); }, 5000));
  for (const int width : {1000, 900}) {
    window.resize(width, 700);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return window.width() == width && area.pane()->width() == static_cast<int>(area.card_width()) &&
                 inside_window(*area.pane()) && inside_window(*area.pane()->edition_bar()->done_button());
        },
        5000));
    EXPECT_LT(area.card_width(), 800);
    EXPECT_GE(area.card_width(), 320);
  }
  window.resize(1800, 700);
  EXPECT_TRUE(QTest::qWaitFor([&] { return area.pane()->width() == 800; }, 5000));
  EXPECT_EQ(launch.defaults->text(CardArea::width_key), "800");
}

using testing::pixels_near;

TEST_F(CardPaneTest, StarsAndCheckMarksShowInColourAndALongTextGrowsFromThreeLines) {
  using model::schema::FieldType;
  PaneLaunch launch(folder_);
  CollectionWindow& window = launch.open_window();
  show_books(window);
  AppModel& model = *window.model();
  CardPane& pane = *card_area(window).pane();
  const std::string card = choose_row(window, 0);
  const auto first_of = [&](FieldType type) {
    return *std::ranges::find(model.collection().fields(), std::optional(type), &Field::kind);
  };
  const Field stars = first_of(FieldType::Stars);
  const Field check = first_of(FieldType::Checkbox);
  const Field long_text = first_of(FieldType::LongText);
  ASSERT_EQ(stars.stars, 5);
  card_changes::set_value(model, JSONValue(3), stars, card);
  card_changes::set_value(model, JSONValue(true), check, card);
  card_changes::set_value(model, std::nullopt, long_text, card);

  // Read: three orange filled stars then two faint hollow ones; the check mark in the accent colour.
  const auto value_of = [&](const Field& field) -> QWidget* {
    auto* reader = pane.findChild<QWidget*>(QString::fromStdString("reader." + field.id));
    return reader ? reader->findChild<QWidget*>("value") : nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return value_of(stars) && value_of(check); }, 5000));
  QWidget& rating = *value_of(stars);
  EXPECT_EQ(rating.accessibleName().toStdString(), "Stars: 3 out of 5");
  const int side = rating.height();
  const QColor orange = icons::star_colour(rating.palette());
  for (int k = 0; k < 5; ++k) {
    const QRect star(k * (side + 2), 0, side, side);
    if (k < 3)
      EXPECT_GT(pixels_near(rating, orange, star), side * side / 4) << "star " << k + 1;
    else
      EXPECT_EQ(pixels_near(rating, orange, star), 0) << "star " << k + 1;
  }
  EXPECT_GT(pixels_near(*value_of(check), pane.palette().color(QPalette::Highlight)), 20);

  // Edited: star buttons 2 points apart; an empty long text 3 lines tall, growing with its lines up to 12.
  pane.source().toggle_editing();
  QToolButton* first = nullptr;
  QToolButton* second = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        first = pane.findChild<QToolButton*>(QString::fromStdString("star." + stars.id + ".1"));
        second = pane.findChild<QToolButton*>(QString::fromStdString("star." + stars.id + ".2"));
        return first && second && first->isVisible();
      },
      5000));
  EXPECT_EQ(second->x() - (first->x() + first->width()), 2);
  EXPECT_FALSE(first->icon().isNull());
  auto* lines = pane.findChild<QPlainTextEdit*>(QString::fromStdString("input." + long_text.id));
  ASSERT_NE(lines, nullptr);
  const auto tall = [&](int count) {
    return count * lines->fontMetrics().lineSpacing() +
           2 * static_cast<int>(std::ceil(lines->document()->documentMargin())) + 2 * lines->frameWidth();
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return lines->height() == tall(3); }, 5000)) << lines->height();
  lines->setPlainText("1\n2\n3\n4\n5\n6");
  EXPECT_TRUE(QTest::qWaitFor([&] { return lines->height() == tall(6); }, 5000)) << lines->height();
  lines->setPlainText(QString("line\n").repeated(20));
  EXPECT_TRUE(QTest::qWaitFor([&] { return lines->height() == tall(12); }, 5000)) << lines->height();
}

// The rating is one Tab stop whose ring shows the focus; the mouse sets a star or clears the last one lit,
// the keys move it by one or to either end.
TEST_F(CardPaneTest, TheRatingIsOneTabStopSetByAClickOrByTheArrowsHomeAndEnd) {
  PaneLaunch launch(folder_);
  CollectionWindow& window = launch.open_window();
  show_books(window);
  AppModel& model = *window.model();
  CardPane& pane = *card_area(window).pane();
  const std::string card = choose_row(window, 0);
  const Field stars = rating_field(model);
  card_changes::set_value(model, std::nullopt, stars, card);
  pane.source().toggle_editing();
  const auto star = [&](int k) { return editor_star(pane, stars, k); };
  const auto rating = [&]() -> double {
    const auto found = pane.source().card_values().find(stars.id);
    const double* number = found == pane.source().card_values().end() ? nullptr : found->second.as_number();
    return number ? *number : 0;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return star(5) && star(5)->isVisible(); }, 5000));
  QWidget& row = *star(1)->parentWidget();

  QTest::mouseClick(star(3), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return rating() == 3; }, 5000)) << rating();
  QTest::mouseClick(star(3), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return rating() == 0; }, 5000)) << rating();
  QTest::mouseClick(star(5), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return rating() == 5; }, 5000)) << rating();
  EXPECT_EQ(QApplication::focusWidget(), &row) << "a click gives the row the focus";

  // Tab comes onto the row once and leaves it with the next Tab, whichever star is lit.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  row.setFocus(Qt::TabFocusReason);
  QTest::keyClick(&row, Qt::Key_Backtab);
  QWidget* before = QApplication::focusWidget();
  ASSERT_NE(before, &row);
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), &row);
  const QImage focused = row.grab().toImage();

  struct Key {
    Qt::Key key;
    double then;
  };
  for (const Key& press : {Key{Qt::Key_Left, 4}, Key{Qt::Key_Down, 3}, Key{Qt::Key_Right, 4},
                           Key{Qt::Key_Up, 5}, Key{Qt::Key_Up, 5}, Key{Qt::Key_Home, 0}, Key{Qt::Key_Left, 0},
                           Key{Qt::Key_End, 5}, Key{Qt::Key_0, 0}}) {
    QTest::keyClick(&row, press.key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rating() == press.then; }, 5000))
        << QKeySequence(press.key).toString().toStdString() << " gives " << rating();
  }

  QTest::keyClick(&row, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), &row);
  for (int k = 1; k <= 5; ++k) EXPECT_NE(QApplication::focusWidget(), star(k));
  // The ring was the focus's: the row with the same stars looks otherwise once the focus has left it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), &row);
  QTest::keyClick(&row, Qt::Key_End);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rating() == 5; }, 5000));
  EXPECT_EQ(row.grab().toImage(), focused);
  QTest::keyClick(&row, Qt::Key_Tab);
  EXPECT_NE(row.grab().toImage(), focused);
}

// Tab onto the rating brings it whole into the card pane, in a 1024×768 window with the pane at its default
// width and at its narrowest.
TEST_F(CardPaneTest, TheRatingTabbedOntoStandsWholeInThePaneAtTheDefaultAndNarrowestWidths) {
  PaneLaunch launch(folder_);
  CollectionWindow& window = launch.open_window();
  window.resize(1024, 768);
  show_books(window);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  CardArea& area = card_area(window);
  CardPane& pane = *area.pane();
  choose_row(window, 0);
  const Field stars = rating_field(*window.model());
  pane.source().toggle_editing();
  QWidget* first = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (first = editor_star(pane, stars, 1)) && first->isVisible(); }, 5000));
  QWidget& row = *first->parentWidget();
  QScrollArea* page = nullptr;
  for (QWidget* up = row.parentWidget(); up && !page; up = up->parentWidget())
    page = qobject_cast<QScrollArea*>(up);
  ASSERT_TRUE(page);
  for (const bool narrowest : {false, true}) {
    SCOPED_TRACE(narrowest ? "narrowest" : "default");
    if (narrowest) {
      PaneEdge& edge = *area.edge();
      const QPoint middle(4, edge.height() / 2);
      QTest::mousePress(&edge, Qt::LeftButton, {}, middle);
      QTest::mouseMove(&edge, middle + QPoint(600, 0));
      QTest::mouseRelease(&edge, Qt::LeftButton, {}, middle + QPoint(600, 0));
      ASSERT_TRUE(QTest::qWaitFor([&] { return pane.width() == 320; }, 5000)) << pane.width();
    }
    row.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&row, Qt::Key_Backtab);
    QWidget* before = QApplication::focusWidget();
    page->verticalScrollBar()->setValue(0);
    ASSERT_FALSE(in_page(row).second.contains(in_page(row).first)) << "the rating is below the pane's edge";
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &row);
    EXPECT_TRUE(QTest::qWaitFor([&] { return in_page(row).second.contains(in_page(row).first); }, 5000))
        << "rating at (" << in_page(row).first.x() << ", " << in_page(row).first.y() << ") " << row.width()
        << "×" << row.height() << " in " << in_page(row).second.width() << "×"
        << in_page(row).second.height();
  }
}

// A screen reader hears the editor's rating as a slider named by the field, whose value says the stars lit
// and is told anew at each change; each star is a button named by its place.
TEST_F(CardPaneTest, TheRatingIsHeardAsASliderOfItsFieldAndEachStarByItsPlaceInEitherLanguage) {
  for (const char* language : {"en", "fr"}) {
    SCOPED_TRACE(language);
    PaneLaunch launch(folder_ / language, {language, " ", "-"});
    CollectionWindow& window = launch.open_window();
    show_books(window);
    CardPane& pane = *card_area(window).pane();
    const std::string card = choose_row(window, 0);
    const Field stars = rating_field(*window.model());
    card_changes::set_value(*window.model(), JSONValue(2), stars, card);
    pane.source().toggle_editing();
    QToolButton* third = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (third = editor_star(pane, stars, 3)) && third->isVisible(); }, 5000));
    QAccessibleInterface* star = QAccessible::queryAccessibleInterface(third);
    EXPECT_EQ(star->role(), QAccessible::Button);
    EXPECT_EQ(star->text(QAccessible::Name).toStdString(), phrases::card_stars_name("3", "5"));
    QAccessibleInterface* row = star->parent();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::Slider);
    EXPECT_EQ(row->text(QAccessible::Name).toStdString(), stars.label);
    EXPECT_EQ(row->text(QAccessible::Value).toStdString(), phrases::card_stars_name("2", "5"));
    EXPECT_EQ(row->childCount(), 5);
    EXPECT_EQ(row->indexOfChild(star), 2);
    QAccessibleValueInterface* value = row->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->currentValue().toInt(), 2);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 5);

    testing::HeardEvents heard;
    QWidget* rating = third->parentWidget();
    const auto told = [&] {
      std::vector<QString> values;
      for (const auto& event : heard.of(QAccessible::ValueChanged))
        if (event.object == rating) values.push_back(event.value);
      return values;
    };
    QTest::keyClick(rating, Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !told().empty(); }, 5000));
    EXPECT_EQ(told(), std::vector<QString>{"3"});
    // The reader's own new value is kept within the stars.
    value->setCurrentValue(9);
    EXPECT_TRUE(QTest::qWaitFor([&] { return value->currentValue().toInt() == 5; }, 5000));
  }
}

// Not a test of its own: the child run of the next test, which types into a card until it is killed.
TEST(CardPaneChild, TypesIntoACardUntilKilled) {
  const char* folder = std::getenv(child_folder_variable);
  if (!folder) GTEST_SKIP() << "run by CardPaneTest.TypedTextOfAKilledProcessIsWrittenAtTheNextLaunch";
  PaneLaunch launch(folder);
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
    // A shard's variables would leave the child's one test to another shard, and the child would run nothing.
    ::unsetenv("GTEST_TOTAL_SHARDS");
    ::unsetenv("GTEST_SHARD_INDEX");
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
    PaneLaunch next(child_folder);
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

// The folder of a child run that types into a card and quits, and after how many flushes of the quit it is
// killed; unset in every other run.
constexpr const char* quitting_child_variable = "QUILLEX_QUITTING_CHILD";

// The drafts a data folder's drafts base holds.
std::int64_t drafts_in(const fs::path& folder) {
  sqlite3* db = nullptr;
  std::int64_t count = -1;
  if (sqlite3_open_v2((folder / "drafts.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* counting = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM draft", -1, &counting, nullptr) == SQLITE_OK &&
        sqlite3_step(counting) == SQLITE_ROW)
      count = sqlite3_column_int64(counting, 0);
    sqlite3_finalize(counting);
  }
  sqlite3_close(db);
  return count;
}

// Not a test of its own: the child run of the next test, which types at the end of a card's title, the field
// still open and its draft kept, then quits as the menu's Quit does, killed after a number of flushes.
TEST(CardPaneChild, QuitsWithTextTypedInAField) {
  const char* asked = std::getenv(quitting_child_variable);
  if (!asked) GTEST_SKIP() << "run by CardPaneTest.TextTypedSurvivesAKillAtAnyFlushOfTheQuit";
  std::istringstream words(asked);
  std::string folder;
  int flushes = 0;
  std::getline(words, folder, '\n');
  words >> flushes;
  auto launch = std::make_unique<PaneLaunch>(folder);
  CollectionWindow& window = launch->open_window();
  show_books(window);
  const std::string card = choose_row(window, 0);
  const Field& title = field_labelled(*window.model(), "Titre");
  QLineEdit* input = edit_field(*card_area(window).pane(), title);
  ASSERT_NE(input, nullptr);
  const std::string before = input->text().toStdString();
  input->end(false);
  QTest::keyClicks(input, " Zdraft");
  WAIT_FOR(drafts_in(folder) == 1, 10000);
  {
    std::ofstream marker(fs::path(folder) / "typed.tmp");
    marker << card << "\n"
           << title.id << "\n"
           << *window.model()->collection().id() << "\n"
           << before << "\n";
  }
  fs::rename(fs::path(folder) / "typed.tmp", fs::path(folder) / "typed");

  // The shell's quit: typed text committed, the decision taken, then the windows and the library let go of.
  testing::killed_at_call::after_flushes(flushes);
  QuitDecision quit({[] { typed_text::Fields::shared().commit_all(); }, [] { return true; }, [] {}, [] {}},
                    launch->library, nullptr);
  ASSERT_EQ(quit.should_terminate(false), QuitReply::Now);
  QCoreApplication::processEvents();
  launch.reset();
  ::_exit(0);
}

// The quit killed right after each of its flushes in turn, until one run quits whole: each next launch shows
// the typed text in the title, written once, and no draft is left.
TEST_F(CardPaneTest, TextTypedSurvivesAKillAtAnyFlushOfTheQuit) {
  for (int flushes = 1;; ++flushes) {
    SCOPED_TRACE("killed after flush " + std::to_string(flushes));
    ASSERT_LT(flushes, 80) << "the quit never ended";
    const fs::path child_folder = folder_ / ("quit-" + std::to_string(flushes));
    fs::create_directories(child_folder);
    const int status = testing::killed_at_call::run_child(
        "CardPaneChild.QuitsWithTextTypedInAField",
        {{quitting_child_variable, child_folder.string() + "\n" + std::to_string(flushes)}});
    std::ifstream read(child_folder / "typed");
    std::string card, field, collection, before;
    std::getline(read, card);
    std::getline(read, field);
    std::getline(read, collection);
    std::getline(read, before);
    ASSERT_FALSE(card.empty()) << "the child never typed (" << status << ")";
    {
      PaneLaunch next(child_folder);
      const auto content =
          core_services::CollectionStore(next.library->collection_path(collection), false).content(card);
      ASSERT_TRUE(content.values.contains(field));
      EXPECT_EQ(content.values.at(field), JSONValue(before + " Zdraft"));
    }
    EXPECT_EQ(drafts_in(child_folder), 0);
    if (!testing::killed_at_call::was_killed(status)) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      break;
    }
  }
}

// The sheet's rating is the card editor's: a click stages that many stars for all the cards, End all of them,
// 0 none.
TEST_F(CardPaneTest, TheSheetsRatingStagesStarsForAllTheCardsByAClickOrItsKeys) {
  PaneLaunch launch(folder_);
  CollectionWindow& window = launch.open_window();
  show_books(window);
  AppModel& model = *window.model();
  CardPane& pane = *card_area(window).pane();
  choose_first_rows(window, 3);
  WAIT_FOR(pane.chosen_cards()->isVisible(), 5000);
  QTest::mouseClick(pane.chosen_cards()->edit_button(), Qt::LeftButton);
  MultiCardDetail* sheet = nullptr;
  WAIT_FOR((sheet = shown_widget<MultiCardDetail>(window)) && !sheet->rows().empty(), 5000);
  const Field rating = rating_field(model);
  const auto stars_row = [&] {
    return sheet->findChild<QWidget*>(QString::fromStdString("star." + rating.id + ".1"))->parentWidget();
  };
  using Staged = std::optional<std::optional<JSONValue>>;
  const auto staged = [&]() -> Staged {
    const auto& values = model.chosen().multi_edit().values;
    const auto found = values.find(rating.id);
    return found == values.end() ? Staged() : Staged(found->second);
  };
  QTest::mouseClick(stars_row()->findChildren<QToolButton*>().at(1), Qt::LeftButton);
  WAIT_FOR(staged() == Staged(JSONValue(2.0)), 5000);
  QTest::keyClick(stars_row(), Qt::Key_End);
  WAIT_FOR(staged() == Staged(JSONValue(static_cast<double>(rating.stars))), 5000);
  QTest::keyClick(stars_row(), Qt::Key_0);
  WAIT_FOR(staged() == Staged(std::in_place), 5000);
}

TEST_F(CardPaneTest, SeveralChosenCardsAreEditedFromTheSheetAsOneStep) {
  PaneLaunch launch(folder_);
  CollectionWindow& window = launch.open_window();
  show_books(window);
  AppModel& model = *window.model();
  CardPane& pane = *card_area(window).pane();
  choose_first_rows(window, 3);
  WAIT_FOR(pane.chosen_cards()->isVisible(), 5000);
  const std::set<std::string> cards = model.chosen().selected();
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(pane.chosen_cards()->edit_button()->text().toStdString(),
            phrases::without_access_key(phrases::multi_edit_chosen(3)));

  QTest::mouseClick(pane.chosen_cards()->edit_button(), Qt::LeftButton);
  MultiCardDetail* sheet = nullptr;
  WAIT_FOR((sheet = shown_widget<MultiCardDetail>(window)) && !sheet->rows().empty(), 5000);
  EXPECT_FALSE(sheet->apply_button()->isEnabled());
  // Its rating is heard as a slider of its field, as the card editor's is.
  const Field rating = *std::ranges::find(
      model.collection().fields(), std::optional<model::schema::FieldType>(model::schema::FieldType::Stars),
      &Field::kind);
  const QString first_star =
      QString::fromStdString(phrases::card_stars_name("1", std::to_string(rating.stars)));
  QAccessibleInterface* star = nullptr;
  for (auto* button :
       sheet->findChild<QWidget*>(QString::fromStdString("multi." + rating.id))->findChildren<QToolButton*>())
    if (button->accessibleName() == first_star) star = QAccessible::queryAccessibleInterface(button);
  ASSERT_TRUE(star && star->parent());
  EXPECT_EQ(star->parent()->role(), QAccessible::Slider);
  EXPECT_EQ(star->parent()->text(QAccessible::Name).toStdString(), rating.label);
  // Cards of one family: their fields on the family's wide layout, each tab titled when there are several.
  const CardLayout layout = model.collection().shown_layout(false);
  const auto titles = sheet->findChildren<QLabel*>("multiTabTitle");
  ASSERT_EQ(titles.size(), layout.tabs.size() > 1 ? qsizetype(layout.tabs.size()) : 0);
  for (qsizetype i = 0; i < titles.size(); ++i)
    EXPECT_EQ(titles[i]->text().toStdString(), card_display::tab_title(layout.tabs[std::size_t(i)].title));
  // A search lists the fields it keeps, without the layout.
  auto* search = sheet->findChild<QLineEdit*>("fieldSearch");
  QTest::keyClicks(search, "editeu");
  WAIT_FOR(sheet->rows().size() == 1 && sheet->findChildren<QLabel*>("multiTabTitle").empty(), 5000);
  search->clear();
  WAIT_FOR(sheet->rows().size() > 1, 5000);
  const Field publisher = field_labelled(model, "Éditeur");
  QLineEdit* input = nullptr;
  WAIT_FOR((input = sheet->findChild<QWidget*>(QString::fromStdString("multi." + publisher.id))
                        ->findChild<QLineEdit*>("draft")),
           5000);
  // A text past the field limit is refused whole, and a note says so until a change is taken.
  input->insert(QString(17000, 'x'));
  EXPECT_TRUE(input->text().isEmpty());
  auto* full = input->parentWidget()->findChild<QLabel*>("fieldFull");
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->isVisible());
  EXPECT_TRUE(model.chosen().multi_edit().is_empty());
  QTest::keyClicks(input, "Maison");
  EXPECT_FALSE(full->isVisible());
  EXPECT_TRUE(sheet->apply_button()->isEnabled());
  // Return in a tags row puts the tag on all the cards and leaves the sheet open.
  const Field genres = field_labelled(model, "Genres");
  auto* tag = sheet->findChild<QWidget*>(QString::fromStdString("multi." + genres.id))
                  ->findChild<QLineEdit*>("newTag");
  QTest::keyClicks(tag, "Signed");
  QTest::keyClick(tag, Qt::Key_Return);
  EXPECT_TRUE(sheet->isVisible());
  for (const QCheckBox* box : sheet->findChildren<QCheckBox*>())
    EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
  // The count of changed fields follows the title on its line: its "·" stands between the two.
  const auto* title = sheet->findChild<QLabel*>("multiTitle");
  const auto* changed = sheet->findChild<QLabel*>("multiChanged");
  ASSERT_TRUE(title && changed && changed->isVisible());
  EXPECT_TRUE(changed->text().startsWith(QString::fromUtf8("· ")));
  EXPECT_GE(changed->x(), title->x() + title->width());
  EXPECT_LT(std::abs(changed->geometry().center().y() - title->geometry().center().y()), title->height());
  EXPECT_EQ(model.chosen().multi_edit().added.at(genres.id), std::vector<std::string>{"Signed"});
  QTest::mouseClick(sheet->apply_button(), Qt::LeftButton);
  WAIT_FOR(model.writing().status() == phrases::status_edited(3) && !shown_widget<MultiCardDetail>(window),
           10000);
  for (const std::string& card : cards) {
    const auto content = model.collection().store()->content(card);
    EXPECT_EQ(content.values.at(publisher.id), JSONValue("Maison")) << card;
    EXPECT_NE(std::ranges::find(content.items.at(genres.id), "Signed"), content.items.at(genres.id).end())
        << card;
  }
}

TEST_F(CardPaneTest, ALongTextOfSeveralCardsGrowsRefusesAnOverlongPasteAndIsUndoneAsOneStep) {
  PaneLaunch launch(folder_);
  CollectionWindow& window = launch.open_window();
  show_books(window);
  AppModel& model = *window.model();
  choose_first_rows(window, 3);
  const std::set<std::string> cards = model.chosen().selected();
  ASSERT_EQ(cards.size(), 3u);
  const Field notes = *std::ranges::find_if(model.collection().fields(), [](const Field& field) {
    return field.kind() == model::schema::FieldType::LongText;
  });
  const auto held = [&] {
    std::map<std::string, std::optional<JSONValue>> out;
    for (const std::string& card : cards) {
      const auto values = model.collection().store()->content(card).values;
      const auto found = values.find(notes.id);
      out[card] = found == values.end() ? std::nullopt : std::optional(found->second);
    }
    return out;
  };
  const auto before = held();
  model.part<CardCommands>().start_multi_edit();
  MultiCardDetail* sheet = nullptr;
  QPlainTextEdit* lines = nullptr;
  WAIT_FOR((sheet = shown_widget<MultiCardDetail>(window)) &&
               [&] {
                 auto* row = sheet->findChild<MultiFieldRow*>(QString::fromStdString("multi." + notes.id));
                 return row && (lines = row->long_input());
               }(),
           5000);
  const auto tall = [&](int count) {
    return count * lines->fontMetrics().lineSpacing() +
           2 * static_cast<int>(std::ceil(lines->document()->documentMargin())) + 2 * lines->frameWidth();
  };
  lines->clear();
  EXPECT_TRUE(QTest::qWaitFor([&] { return lines->height() == tall(3); }, 5000)) << lines->height();
  lines->setPlainText(QString("line\n").repeated(20));
  EXPECT_TRUE(QTest::qWaitFor([&] { return lines->height() == tall(12); }, 5000)) << lines->height();

  // A paste past the field limit is refused whole; the note stays until a change is taken.
  lines->clear();
  lines->insertPlainText(QString(17000, 'x'));
  EXPECT_TRUE(lines->toPlainText().isEmpty());
  auto* full = lines->parentWidget()->findChild<QLabel*>("fieldFull");
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->isVisible());

  // Return and Shift+Return start new lines; Ctrl+Return applies the sheet.
  lines->setFocus();
  QTest::keyClicks(lines, "Signed");
  EXPECT_FALSE(full->isVisible());
  QTest::keyClick(lines, Qt::Key_Return);
  QTest::keyClicks(lines, "first");
  QTest::keyClick(lines, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(lines, "edition");
  EXPECT_TRUE(sheet->isVisible());
  const JSONValue typed("Signed\nfirst\nedition");
  EXPECT_EQ(model.chosen().multi_edit().values.at(notes.id), std::optional(typed));
  QTest::keyClick(lines, Qt::Key_Return, Qt::ControlModifier);
  WAIT_FOR(model.writing().status() == phrases::status_edited(3) && !shown_widget<MultiCardDetail>(window),
           10000);
  for (const auto& [card, value] : held()) EXPECT_EQ(value, std::optional(typed)) << card;

  // Edit ▸ Undo takes the value back from every card at once.
  QAction& undo = *window.edit_commands()->undo();
  emit qobject_cast<QMenu*>(undo.associatedObjects().front())->aboutToShow();
  EXPECT_EQ(seen_text(undo), "Undo card changes");
  undo.trigger();
  WAIT_FOR(held() == before, 5000);
}

TEST_F(CardPaneTest, ATagIsAddedAtItsSeparatorRemovedByItsChipAndKeptWhenTheWindowClosesOnIt) {
  PaneLaunch launch(folder_);
  CollectionWindow& window = launch.open_window();
  show_books(window);
  AppModel& model = *window.model();
  CardPane& pane = *card_area(window).pane();
  const std::string card = choose_row(window, 0);
  model.chosen().start_editing(std::nullopt);
  const Field genres = field_labelled(model, "Genres");
  TagsField* tags = nullptr;
  WAIT_FOR((tags = dynamic_cast<TagsField*>(
                pane.findChild<QWidget*>(QString::fromStdString("tags." + genres.id)))) &&
               tags->isVisible(),
           5000);
  QTest::keyClicks(tags->input(), "Noir;");
  const auto holds = [&](const std::string& tag) {
    const auto held = model.collection().store()->content(card).items;
    const auto found = held.find(genres.id);
    return found != held.end() && std::ranges::find(found->second, tag) != found->second.end();
  };
  WAIT_FOR(holds("Noir"), 5000);
  EXPECT_TRUE(tags->input()->text().isEmpty());
  QToolButton* remove = nullptr;
  WAIT_FOR((remove = [&]() -> QToolButton* {
             for (auto* button : tags->findChildren<QToolButton*>("removeTag"))
               if (button->accessibleName() ==
                   QString::fromStdString(phrases::filled("card.tagRemove", {{"tag", "Noir"}})))
                 return button;
             return nullptr;
           }()),
           5000);
  QTest::mouseClick(remove, Qt::LeftButton);
  WAIT_FOR(!holds("Noir"), 5000);

  // A window closed while a tag is being typed keeps it, and the field going with the window draws no chip
  // into it as it goes.
  QTest::keyClicks(tags->input(), "Ferme");
  const auto store = model.collection().store();
  launch.windows.clear();
  const auto held = store->content(card).items;
  const auto found = held.find(genres.id);
  ASSERT_NE(found, held.end());
  EXPECT_NE(std::ranges::find(found->second, "Ferme"), found->second.end());
}

// The contrast of a picture's strongest coloured pixel (a sign, a star) over what it is drawn on.
double strongest_colour_over(QWidget& widget, const QColor& under) {
  const QImage picture = widget.grab().toImage();
  double strongest = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      if (pixel.hsvSaturationF() > 0.5) strongest = std::max(strongest, contrast_over(pixel, under));
    }
  return strongest;
}

// On the default light palette a read card's late loan, its sign and its word, and the rating's lit stars are
// dark enough to read over the pane: the word 4.5:1, the sign and the stars 3:1, each still orange.
TEST_F(CardPaneTest, OnTheDefaultLightPaletteALateLoanAndTheLitStarsRead) {
  PaneLaunch launch(folder_);
  CollectionWindow& window = launch.open_window();
  show_books(window);
  AppModel& model = *window.model();
  CardPane& pane = *card_area(window).pane();
  const std::string card = choose_row(window, 0);
  card_changes::set_value(model, JSONValue(4.0), rating_field(model), card);
  loans::lend(model, {card}, "Ann", "2024-05-01", "2024-06-01");
  QWidget* late = nullptr;
  WAIT_FOR((late = pane.findChild<QWidget*>("late")) && late->isVisible(), 5000);
  const QString reader = QString::fromStdString("reader." + rating_field(model).id);
  QWidget* stars = nullptr;
  WAIT_FOR((stars = pane.findChild<QWidget*>(reader)) && (stars = stars->findChild<QWidget*>("value")) &&
               stars->isVisible(),
           5000);
  const QList<QLabel*> parts = late->findChildren<QLabel*>();
  ASSERT_EQ(parts.size(), 2) << "its sign and its word";
  for (const auto under : {QPalette::Window, QPalette::Base}) {
    const QColor back = late->palette().color(under);
    SCOPED_TRACE(back.name().toStdString());
    const QColor word = parts[1]->palette().color(QPalette::WindowText);
    EXPECT_GE(contrast_over(word, back), kLegibleText) << word.name().toStdString();
    EXPECT_NEAR(word.hsvHueF(), QColor(255, 149, 0).hsvHueF(), 0.01) << "still its orange";
    EXPECT_GE(strongest_colour_over(*parts[0], back), kVisibleMark);
    EXPECT_GE(strongest_colour_over(*stars, back), kVisibleMark);
  }
}

// On a dark palette the note that a text went past the field's limit reads in its red.
TEST_F(CardPaneTest, OnADarkPaletteTheFullFieldNoteReads) {
  const QPalette before = QApplication::palette();
  QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  dark.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
  dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  QApplication::setPalette(dark);
  {
    PaneLaunch launch(folder_);
    CollectionWindow& window = launch.open_window();
    show_books(window);
    AppModel& model = *window.model();
    choose_first_rows(window, 1);
    WAIT_FOR(model.chosen().selected().size() == 1, 5000);
    model.chosen().set_lending(model.chosen().selected());
    LendSheet* sheet = nullptr;
    WAIT_FOR((sheet = shown_widget<LendSheet>(window)), 5000);
    sheet->borrower()->insert(QString(17000, 'x'));
    auto* full = sheet->findChild<QLabel*>("fieldFull");
    ASSERT_TRUE(full);
    WAIT_FOR(full->isVisible(), 5000);
    full->ensurePolished();
    for (const auto under : {QPalette::Window, QPalette::AlternateBase})
      EXPECT_GE(contrast_over(full->palette().color(QPalette::WindowText), sheet->palette().color(under)),
                4.5);
    model.chosen().set_lending(std::nullopt);
  }
  QApplication::setPalette(before);
}

TEST_F(CardPaneTest, TheLendSheetLendsAndTheFloatingPanelFollowsItsCardUntilTheCollectionCloses) {
  PaneLaunch launch(folder_);
  CollectionWindow& window = launch.open_window();
  show_books(window);
  AppModel& model = *window.model();
  choose_first_rows(window, 2);
  WAIT_FOR(model.chosen().selected().size() == 2, 5000);
  model.chosen().set_lending(model.chosen().selected());
  LendSheet* sheet = nullptr;
  WAIT_FOR((sheet = shown_widget<LendSheet>(window)), 5000);
  EXPECT_FALSE(sheet->lend_button()->isEnabled());
  // Its fields are named for screen readers by the labels beside them.
  for (const auto& [control, key] :
       {std::pair{"borrower", "loan.toWhom"}, std::pair{"lentOn", "windows.loanLent"},
        std::pair{"backOn", "loan.backPlanned"}})
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet->findChild<QWidget*>(control))
                  ->text(QAccessible::Name)
                  .toStdString(),
              phrases::text(key))
        << control;
  // The lend dates write their year whole, whatever the locale's short date does.
  for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::French),
                                QLocale(QLocale::German)}) {
    const QString format = whole_year_date_format(locale);
    EXPECT_TRUE(QDate(2026, 12, 29).toString(format).contains("2026")) << format.toStdString();
  }
  EXPECT_TRUE(
      sheet->findChild<QDateEdit*>("lentOn")->text().contains(QString::number(QDate::currentDate().year())));
  sheet->borrower()->insert(QString(17000, 'x'));
  EXPECT_TRUE(sheet->borrower()->text().isEmpty());
  EXPECT_TRUE(sheet->findChild<QLabel*>("fieldFull")->isVisible());
  QTest::keyClicks(sheet->borrower(), "  Ann  ");
  QTest::keyClick(sheet->borrower(), Qt::Key_Return);
  WAIT_FOR(!model.chosen().lending() && model.writing().status() == phrases::status_lent(2, "Ann"), 10000);

  const std::string card = *model.chosen().selected().begin();
  model.part<CardCommands>().show_floating_card(card);
  FloatingPanel* panel = FloatingPanel::existing();
  ASSERT_TRUE(panel);
  WAIT_FOR(panel->isVisible() && panel->card_view(), 5000);
  const QString title = panel->windowTitle();
  card_changes::set_value(model, JSONValue("Elsewhere"), field_labelled(model, "Titre"), card);
  WAIT_FOR(panel->windowTitle() == "Elsewhere", 5000);
  // The panel's Undo takes back the window's step.
  panel->undo_action()->trigger();
  WAIT_FOR(panel->windowTitle() == title, 5000);
  panel->redo_action()->trigger();
  WAIT_FOR(panel->windowTitle() == "Elsewhere", 5000);
  // Closed from the keyboard as any window: Escape where no control takes it, or Ctrl+W.
  for (const QKeySequence& closing : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    SCOPED_TRACE(closing.toString().toStdString());
    QApplication::setActiveWindow(panel);
    QTest::keySequence(panel->edit_button(), closing);
    WAIT_FOR(!panel->isVisible() && !model.sheets().shown(Sheet::FloatingPanel), 5000);
    model.part<CardCommands>().show_floating_card(card);
    WAIT_FOR(panel->isVisible(), 5000);
  }
  // Hidden while the application is inactive, back when it is active again.
  panel->application_state_changed(Qt::ApplicationInactive);
  EXPECT_FALSE(panel->isVisible());
  panel->application_state_changed(Qt::ApplicationActive);
  EXPECT_TRUE(panel->isVisible());
  model.close_collection();
  WAIT_FOR(!panel->isVisible(), 5000);
  panel->application_state_changed(Qt::ApplicationInactive);
  panel->application_state_changed(Qt::ApplicationActive);
  EXPECT_FALSE(panel->isVisible()) << "a panel closed stays closed";
}

TEST_F(CardPaneTest, TheFloatingPanelTakesTheFrameKeptAtItsLastHiding) {
  application();
  const auto defaults = std::make_shared<core_services::MemoryPreferences>();
  kept_frames::keep_in(defaults);
  delete FloatingPanel::existing();
  FloatingPanel& first = FloatingPanel::shared();
  EXPECT_EQ(first.size(), QSize(520, 640));
  EXPECT_EQ(first.minimumSize(), QSize(320, 360));
  EXPECT_EQ(first.geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center())
      << "with no frame kept, centred";
  first.show();
  first.resize(700, 500);
  first.hide();
  ASSERT_TRUE(defaults->text(FloatingPanel::frame_key));
  delete &first;
  FloatingPanel& next = FloatingPanel::shared();
  EXPECT_EQ(next.size(), QSize(700, 500));
  delete &next;
  kept_frames::keep_in(nullptr);
}

}  // namespace
}  // namespace quillex::app
