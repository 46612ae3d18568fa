// The exchange sheets of a window, offscreen, over the flows of a window model on virtual time.
#include "Quillex5/ui/exchange/archive_sheets.hpp"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWidget>
#include <fstream>

#include "Quillex5/model/exchange/archive_flow.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "Quillex5/tests/first_edition.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/exchange/import_sheet.hpp"
#include "QuillexCore/testing/sample_images.hpp"

namespace quillex::app::testing {
namespace {

namespace fs = std::filesystem;

// Each test starts from one collection, "c1", with a family, a title field, an image field and a
// single card, written to disk and listed in the library. The tests drive the flows and look at
// what the sheets show, or press the sheets' buttons and look at what reaches the flow and the
// library.
class ArchiveSheetsTest : public WindowTest {
 protected:
  ArchiveSheetsTest() {
    application();
    library->resources_folder = QUILLEX_TEST_RESOURCES;
    window = std::make_unique<QWidget>();
    window->show();
    sheets = new ArchiveSheets(model->part<ArchiveFlow>(), model->part<ImportChoices>(), window.get());
    Shelf lines;
    lines.family("books", "Books", 1).field("title", "books", "Title", "text", 1);
    lines.field("cover", "books", "Cover", "image", 2);
    shelf("c1", lines);
    core_services::ImageFolder images((folder_ / "collections" / "c1.images").string());
    // The value that add gives back is what the card's cover field must hold: it ties the card to
    // the stored image, which the CSV test later finds exported as Dune.jpg.
    const std::string cover = *images.add(core_services::testing::photo_jpeg(64, 48));
    lines.card("dune", "books", "2026-01-01T00:00:00.000Z", {{"title", "Dune"}, {"cover", cover}});
    // The lines go straight into the collection's file through a temporary store, gone at the end
    // of the statement. The window has not opened "c1" by then, so tests that need it open call
    // open("c1") first.
    core_services::CollectionStore(model->context().collection_file("c1"), false).put_lines(lines.lines);
    library->entries.push_back({"c1", "Books", 1, std::nullopt});
  }
  // The window goes before the base class is torn down, so before the model whose flows the sheets
  // were built on.
  ~ArchiveSheetsTest() override { window.reset(); }

  ArchiveFlow& flow() { return model->part<ArchiveFlow>(); }

  // An ASSERT that fails in here returns from this helper only: the test that called it records
  // the failure and still runs its next lines.
  void click(QWidget* parent, const char* name) {
    ASSERT_TRUE(parent);
    auto* button = parent->findChild<QPushButton*>(name);
    ASSERT_TRUE(button) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  std::unique_ptr<QWidget> window;
  ArchiveSheets* sheets = nullptr;
};

TEST_F(ArchiveSheetsTest, ExportShowsProgressThenTheNoticeAndTheImportGoesThroughThePreviewSheet) {
  const std::string file = (folder_ / "Books.quillex").string();
  flow().start_export("c1", "Books", file);
  // No scheduler run comes before this check: the sheet must be there as soon as start_export
  // returns.
  ASSERT_TRUE(sheets->progress_sheet());
  EXPECT_TRUE(sheets->progress_sheet()->isVisible());
  scheduler->run_until_idle();
  WAIT_FOR(!sheets->progress_sheet(), 5000);
  ASSERT_TRUE(sheets->notice());
  EXPECT_EQ(sheets->notice()->text(), "“Books” has been exported.");
  EXPECT_TRUE(sheets->notice()->findChild<QPushButton*>("showFile"));
  // Return is OK: the file manager opens only when asked.
  QMessageBox* notice = sheets->notice();
  WAIT_FOR(notice->isVisible(), 5000);
  QString pressed;
  // The button's text is copied while the box is finishing, because the box may be gone once the
  // flow's notice is cleared. Passing the box as context also ties the connection to its life.
  QObject::connect(notice, &QMessageBox::finished, notice,
                   [&pressed, notice] { pressed = notice->clickedButton()->text(); });
  // The key goes to the child that has the focus, as a real key press would, or to the box itself
  // when no child has it.
  QTest::keyClick(notice->focusWidget() ? notice->focusWidget() : notice, Qt::Key_Return);
  WAIT_FOR(!flow().notice(), 5000);
  EXPECT_EQ(pressed.toStdString(), "OK");

  flow().open(file, std::nullopt);
  scheduler->run_until_idle();
  WAIT_FOR(sheets->preview_sheet(), 5000);
  EXPECT_EQ(sheets->preview_sheet()->width(), 420);
  click(sheets->preview_sheet(), "import");
  WAIT_FOR(sheets->progress_sheet(), 5000);
  scheduler->run_until_idle();
  WAIT_FOR(!sheets->progress_sheet(), 5000);
  ASSERT_EQ(library->adopted.size(), 1u);
  // The window has moved on to the collection the library has just adopted.
  EXPECT_EQ(model->collection().id(), library->adopted[0].first);
}

// A first-edition collection is a folder: from the import sheet, its open panel offers the format's files
// and lets the folder itself be chosen, which goes to the preview.
TEST_F(ArchiveSheetsTest, TheImportPanelChoosesTheFolderOfAFirstEditionCollection) {
  // The collection gets the parent folder "shelf" to itself, so that it is the first row of the
  // panel's list below.
  const fs::path music = first_edition(folder_ / "shelf" / "Music.quillex");
  sheets->show_import_choices();
  scheduler->run_until_idle();
  WAIT_FOR(sheets->import_sheet() && sheets->import_sheet()->isVisible(), 5000);
  model->part<ImportChoices>().select("quillex1");
  ASSERT_TRUE(model->part<ImportChoices>().selected_format());
  // The formats page's own "Choose the File…", the one shown.
  QPushButton* choose = nullptr;
  for (auto* button : sheets->import_sheet()->findChildren<QPushButton*>("choose"))
    if (button->isVisible()) choose = button;
  ASSERT_TRUE(choose);
  QTest::mouseClick(choose, Qt::LeftButton);
  scheduler->run_until_idle();
  QFileDialog* panel = nullptr;
  // The panel is looked up again at each poll, and the null check comes before isVisible because
  // the panel may not exist yet.
  WAIT_FOR((panel = window->findChild<QFileDialog*>("importPanel")) && panel->isVisible(), 5000);
  EXPECT_EQ(panel->nameFilters(), QStringList{"Quillex 1 (*.zip)"});
  panel->setDirectory(QString::fromStdString(music.parent_path().string()));
  // "listView", like "buttonBox" and "fileNameEdit" below, is an object name inside Qt's own file
  // dialog; a native panel has no such children to find.
  auto* list = panel->findChild<QListView*>("listView");
  ASSERT_TRUE(list);
  QModelIndex folder;
  // Qt's file system model reads folders in the background, so the first row stays invalid until
  // the listing arrives.
  WAIT_FOR((folder = list->model()->index(0, 0, list->rootIndex())).isValid(), 5000);
  ASSERT_EQ(folder.data().toString(), "Music.quillex");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(folder).center());
  QPushButton* open = panel->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
  ASSERT_TRUE(open->isEnabled());
  // Open must choose the selected folder, not step into it as a plain file dialog would: only a
  // choice brings the preview awaited below.
  QTest::mouseClick(open, Qt::LeftButton);
  scheduler->run_until_idle();
  WAIT_FOR(flow().preview(), 5000);
  EXPECT_EQ(flow().preview()->format, "quillex1");
  EXPECT_TRUE(flow().preview()->in_place);
  EXPECT_EQ(flow().preview()->manifest.counts.cards, 2);
}

// Only Cancel and Escape stop the job: Return on its sheet lets it go on.
TEST_F(ArchiveSheetsTest, ReturnOnTheProgressSheetLetsTheExportGoOn) {
  flow().start_export("c1", "Books", (folder_ / "Books.quillex").string());
  ASSERT_TRUE(sheets->progress_sheet());
  // The key is pressed before the scheduler runs, while the export still has its work ahead.
  QTest::keyClick(sheets->progress_sheet(), Qt::Key_Return);
  scheduler->run_until_idle();
  WAIT_FOR(!sheets->progress_sheet(), 5000);
  ASSERT_TRUE(sheets->notice());
  EXPECT_EQ(sheets->notice()->text(), "“Books” has been exported.");
}

TEST_F(ArchiveSheetsTest, CancelOnTheProgressSheetLeavesTheLibraryAsItWas) {
  const std::string file = (folder_ / "Books.quillex").string();
  flow().start_export("c1", "Books", file);
  scheduler->run_until_idle();
  // The export's notice is put away first, so that the check for no notice at the end speaks of
  // the cancelled import alone.
  flow().close_notice(false);
  flow().open(file, std::nullopt);
  scheduler->run_until_idle();
  WAIT_FOR(sheets->preview_sheet(), 5000);
  click(sheets->preview_sheet(), "import");
  WAIT_FOR(sheets->progress_sheet(), 5000);
  // This takes the first push button found, without a name: a second button on the sheet could
  // make the test press the wrong one.
  auto* cancel = sheets->progress_sheet()->findChild<QPushButton*>();
  ASSERT_TRUE(cancel);
  QTest::mouseClick(cancel, Qt::LeftButton);
  scheduler->run_until_idle();
  WAIT_FOR(!sheets->progress_sheet(), 5000);
  EXPECT_FALSE(sheets->notice());
  EXPECT_TRUE(library->adopted.empty());
  std::error_code none;
  // The folder may be missing or left empty. The exists check is needed because is_empty answers
  // false, through the error code, for a missing folder.
  EXPECT_TRUE(!fs::exists(folder_ / "importing", none) || fs::is_empty(folder_ / "importing", none));
}

TEST_F(ArchiveSheetsTest, CsvExportSheetStartsOnTheLocaleSeparatorAndTheExportWritesTheCoresFiles) {
  open("c1");
  sheets->ask_csv_export();
  ASSERT_TRUE(sheets->csv_export_sheet());
  const auto* comma = sheets->csv_export_sheet()->findChild<QRadioButton*>("comma");
  ASSERT_TRUE(comma);
  EXPECT_TRUE(comma->isChecked());
  sheets->csv_export_sheet()->reject();
  // Dismissing the sheet must also clear the question in the flow, not just hide the window.
  WAIT_FOR(!flow().csv_export(), 5000);

  const fs::path into = folder_ / "out";
  fs::create_directories(into);
  flow().start_csv_export("c1", "Books", into.string(), bridge::CsvSeparator::semicolon);
  scheduler->run_until_idle();
  ASSERT_TRUE(flow().notice());
  EXPECT_EQ(flow().notice()->title, "“Books” is exported as CSV.");
  const fs::path written = *flow().notice()->show_file;
  EXPECT_EQ(written, into / "Books (CSV)");
  EXPECT_TRUE(fs::exists(written / "Books.csv"));
  // The image is filed under its family and named after its card's title: the cover of "Dune" in
  // "Books" becomes images/Books/Dune.jpg.
  EXPECT_TRUE(fs::exists(written / "images" / "Books" / "Dune.jpg"));
}

// Export on the sheet opens the folder panel, titled as the sheet and saying where the files go; the folder
// chosen there receives them.
TEST_F(ArchiveSheetsTest, TheCsvFolderPanelIsTitledAsTheSheetAndSaysWhereTheFilesGo) {
  open("c1");
  sheets->ask_csv_export();
  ASSERT_TRUE(sheets->csv_export_sheet());
  click(sheets->csv_export_sheet(), "export");
  QFileDialog* panel = nullptr;
  WAIT_FOR((panel = window->findChild<QFileDialog*>("csvFolder")) && panel->isVisible(), 5000);
  EXPECT_EQ(panel->windowTitle().toStdString(), "Export “Books” as CSV");
  auto* message = panel->findChild<QLabel*>("csvFolderMessage");
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(message->text().toStdString(),
            "One file per family, its images beside it, in a new folder “Books (CSV)”.");
  const fs::path into = folder_ / "chosen";
  fs::create_directories(into);
  auto* typed = panel->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_TRUE(typed);
  typed->setText(QString::fromStdString(into.string()));
  QTest::keyClick(typed, Qt::Key_Return);
  // The comma operator runs the scheduler at every poll: the panel's answer may start the export
  // only after a few events, too late for a single run made beforehand.
  WAIT_FOR((scheduler->run_until_idle(), flow().notice().has_value()), 5000);
  EXPECT_EQ(*flow().notice()->show_file, into / "Books (CSV)");
  EXPECT_TRUE(fs::exists(into / "Books (CSV)" / "Books.csv"));
}

TEST_F(ArchiveSheetsTest, ACsvPreviewIsWideAndListsItsRefusalsWithTheImportWithoutButton) {
  const fs::path csv = folder_ / "films.csv";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // flow opens it. Year is declared a number: 1979 fits, while "nineteen" does not and gives the
  // preview its refusal.
  std::ofstream(csv) << "Title [text],Year [number]\nAlien,1979\nBrazil,nineteen\n";
  flow().open(csv.string(), "csv");
  scheduler->run_until_idle();
  WAIT_FOR(sheets->preview_sheet(), 5000);
  EXPECT_EQ(sheets->preview_sheet()->width(), 560);
  EXPECT_TRUE(sheets->preview_sheet()->findChild<QWidget*>("csvDetails"));
  EXPECT_TRUE(sheets->preview_sheet()->findChild<QWidget*>("refusals"));
  EXPECT_EQ(sheets->preview_sheet()->findChild<QPushButton*>("import")->text(),
            "Import Without What Is Refused");
  sheets->preview_sheet()->reject();
  WAIT_FOR(!flow().preview(), 5000);
}

}  // namespace
}  // namespace quillex::app::testing
