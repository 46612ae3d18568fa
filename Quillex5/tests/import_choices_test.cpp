// The import sheet's choices on virtual time: the formats offered and their search, a search that finds
// nothing, and first-edition collections found on the disk, as a folder and as a ZIP, filtered on the sheet
// and imported as new collections through it.
#include "Quillex5/model/exchange/import_choices.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <cstdlib>
#include <fstream>

#include "Quillex5/model/exchange/archive_flow.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "Quillex5/tests/first_edition.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/ui/exchange/import_sheet.hpp"

namespace quillex::app::testing {
namespace {

namespace fs = std::filesystem;

// HOME points into the test's own folder while a test runs, so the searches below meet what the
// test planted there and not the collections of whoever runs it.
class ImportChoicesTest : public WindowTest {
 protected:
  ImportChoicesTest() {
    library->resources_folder = QUILLEX_TEST_RESOURCES;
    // The value is copied into a string before setenv, because the pointer from getenv may not
    // outlive the change. A null pointer leaves home_ empty.
    if (const char* home = std::getenv("HOME")) home_ = home;
    ::setenv("HOME", (folder_ / "home").c_str(), 1);
  }
  ~ImportChoicesTest() override {
    // An unset HOME is unset again rather than set to an empty text, which programs read
    // differently.
    if (home_)
      ::setenv("HOME", home_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }

  ImportChoices& choices() { return model->part<ImportChoices>(); }
  std::optional<std::string> home_;
};

TEST_F(ImportChoicesTest, OffersTheNamedFormatsOfOtherProgramsAndFiltersThemByFoldedWords) {
  choices().show();
  std::vector<std::string> ids;
  for (const auto& format : choices().formats()) ids.push_back(format.id);
  // Comparing whole vectors checks the order as well as the contents; csv, the first, is the one
  // selected when the sheet opens.
  EXPECT_EQ(ids, (std::vector<std::string>{"csv", "quillex4", "quillex1", "deliciouslibrary3"}));
  EXPECT_EQ(choices().selected(), "csv");
  EXPECT_FALSE(ImportChoices::searchable(*choices().selected_format()));

  // The words are in mixed case and in the reverse of their order in the id, yet both must match.
  // The selection leaves csv, which the query hides, for the one format still listed.
  choices().set_query("LIB deli");
  ASSERT_EQ(choices().matching_formats().size(), 1u);
  EXPECT_EQ(choices().selected(), "deliciouslibrary3");
  EXPECT_TRUE(ImportChoices::searchable(*choices().selected_format()));
  // A query of spaces holds no word, so it filters nothing and the four formats return.
  choices().set_query("   ");
  EXPECT_EQ(choices().matching_formats().size(), 4u);
  // Folding drops case and accents on the way to the comparison: "ELEVE" meets "élève", while
  // "film" is in neither word of the second list.
  EXPECT_TRUE(ImportChoices::matches("ELEVE", {"élève"}));
  EXPECT_FALSE(ImportChoices::matches("film", {"csv", "tableur"}));

  // A format without a search asks for its open panel once the sheet has gone.
  choices().open_format("csv");
  EXPECT_FALSE(choices().shown());
  const auto panel = choices().dismissed();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->id, "csv");
}

// A search that finds nothing says so under the page's title, its help below, the buttons at the foot and
// the room between them empty.
TEST_F(ImportChoicesTest, ASearchThatFindsNothingSaysSoUnderItsTitle) {
  // The home exists but is empty, so the search runs over a real folder and ends with no result.
  fs::create_directories(folder_ / "home");
  choices().show();
  application();
  ImportSheet sheet(choices(), nullptr);
  sheet.show();
  // This format has a search, so opening it starts one instead of closing the sheet;
  // run_until_idle then carries it to its end without real waiting.
  choices().open_format("quillex1");
  scheduler->run_until_idle();
  ASSERT_EQ(choices().page(), ImportChoices::Page::found);
  ASSERT_TRUE(choices().found().empty());
  // The pending events lay the page out; the geometries read below mean nothing before that.
  QApplication::processEvents();
  auto* none = sheet.findChild<QLabel*>("foundNone");
  ASSERT_TRUE(none);
  ASSERT_TRUE(none->isVisible());
  QWidget* page = none->parentWidget();
  QLabel* title = nullptr;
  // The title has no object name here, so it is recognised as the visible label that opens with a
  // curly quotation mark.
  for (QLabel* label : page->findChildren<QLabel*>())
    if (label->isVisible() && label->text().startsWith("\u201C")) title = label;
  ASSERT_TRUE(title);
  // QRect::bottom() is top + height - 1, so neighbours lie spacing + 1 apart by this measure, and
  // one pixel is left for slack. With a spacing of 6, a title at 10 that is 20 high has its bottom
  // at 29 and the next label starts at 36: a gap of 7, within the limit of 8.
  const int gap = page->layout()->spacing() + 2;
  EXPECT_LE(none->geometry().top() - title->geometry().bottom(), gap);
  EXPECT_FALSE(sheet.findChild<QLabel*>("foundNoMatch")->isVisible());
  auto* back = page->findChild<QPushButton*>("back");
  ASSERT_TRUE(back);
  EXPECT_GE(back->geometry().top() - none->geometry().bottom(), 100);
}

TEST_F(ImportChoicesTest, FirstEditionFolderAndZipFoundOnTheDiskImportAsNewCollections) {
  const fs::path documents = folder_ / "home" / "Documents";
  first_edition(documents / "Books.quillex");
  // The folder to be zipped lies outside the home, so the search can find the archive but not its
  // source as a third collection.
  const fs::path inside = folder_ / "zipping" / "Music.quillex";
  first_edition(inside);
  // The command runs from the parent folder so that the archive's entries start with
  // "Music.quillex" and not with a full path.
  ASSERT_EQ(std::system(("cd '" + inside.parent_path().string() + "' && /usr/bin/python3 -m zipfile -c '" +
                         (documents / "Music.quillex.zip").string() + "' Music.quillex >/dev/null")
                            .c_str()),
            0);

  choices().show();
  choices().open_format("quillex1");
  // Opening the format only schedules the search; the page stays on searching until the scheduler
  // runs.
  EXPECT_EQ(choices().page(), ImportChoices::Page::searching);
  scheduler->run_until_idle();
  ASSERT_EQ(choices().page(), ImportChoices::Page::found);
  ASSERT_EQ(choices().found().size(), 2u);
  EXPECT_EQ(choices().found()[0].name, "Books");
  EXPECT_EQ(choices().found()[1].name, "Music");
  EXPECT_EQ(choices().chosen_found(), choices().found()[0].path);
  // The choice follows the filter: Books, chosen by default as the first found, is hidden now, so
  // Music takes its place.
  choices().set_found_query("mus");
  ASSERT_EQ(choices().matching_found().size(), 1u);
  EXPECT_EQ(choices().chosen_found(), choices().found()[1].path);
  {
    // A query that matches nothing says so over the list, and "Import…" has no hidden collection to take.
    application();
    // The sheet is built before the query changes, so its label and button have to follow the
    // model while they exist.
    ImportSheet sheet(choices(), nullptr);
    choices().set_found_query("zzz");
    EXPECT_FALSE(choices().chosen_found());
    EXPECT_EQ(sheet.findChild<QLabel*>("foundNoMatch")->text().toStdString(),
              "No collection matches \u201Czzz\u201D.");
    EXPECT_FALSE(sheet.findChild<QPushButton*>("continue")->isEnabled());
    choices().set_found_query("");
    EXPECT_EQ(choices().chosen_found(), choices().found()[0].path);
    EXPECT_TRUE(sheet.findChild<QLabel*>("foundNoMatch")->text().isEmpty());
    EXPECT_TRUE(sheet.findChild<QPushButton*>("continue")->isEnabled());
  }

  // A copy, because the search repeated inside the loop can replace the model's list while it is
  // being walked.
  const std::vector<FoundCollection> found_on_disk = choices().found();
  for (const FoundCollection& found : found_on_disk) {
    // The first import uses the sheet already open. Once it has closed, the next one needs it
    // shown and searched again.
    if (!choices().shown()) {
      choices().show();
      choices().search(*choices().page_format());
      scheduler->run_until_idle();
    }
    choices().import_found(found.path);
    // Importing a found collection leaves no format behind, so no open panel is asked for.
    EXPECT_FALSE(choices().dismissed());
    scheduler->run_until_idle();
    ArchiveFlow& flow = model->part<ArchiveFlow>();
    ASSERT_TRUE(flow.preview()) << found.path << (flow.notice() ? flow.notice()->title : "");
    EXPECT_EQ(flow.preview()->format, "quillex1");
    EXPECT_EQ(flow.preview()->chosen, "quillex1");
    // The folder is read where it lies, the ZIP is not: true for Books, false for Music.
    EXPECT_EQ(flow.preview()->in_place, fs::is_directory(found.path));
    EXPECT_EQ(flow.preview()->manifest.counts.cards, 2);
    // The preview is copied before it is dismissed, since import_preview still needs it
    // afterwards.
    const ArchivePreview preview = *flow.preview();
    flow.dismiss_preview();
    flow.import_preview(preview, false);
    scheduler->run_until_idle();
    // The message is evaluated only when the expectation fails, so the notice is there whenever it
    // is dereferenced.
    EXPECT_FALSE(flow.notice()) << flow.notice()->title;
  }
  ASSERT_EQ(library->adopted.size(), 2u);
  for (const auto& [id, line] : library->adopted)
    EXPECT_EQ(core_services::CollectionStore(library->collection_file(id), false).line_counts()["cards"], 2);
}

}  // namespace
}  // namespace quillex::app::testing
