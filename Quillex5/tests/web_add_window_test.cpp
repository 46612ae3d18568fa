// The add-from-the-web sheet in a collection window on the real event loop, offscreen, with the keyring
// the tests start on a private bus: a keyring that does not answer never holds the window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/model/web/web_keys.hpp"
#include "Quillex5/model/web/web_sources.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/web/web_add_sheet.hpp"
#include "Quillex5/ui/window/collection_window.hpp"
#include "Quillex5/ui/window/window_sheets.hpp"
#include "QuillexCore/testing/secret_service.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;

// Runs the add sheet inside a real window to check that a silent keyring leaves the event loop
// turning. The fixture sets preferences on a temporary folder, opens a library and its window on
// them, and waits until the first family's rows are loaded. The test then stores a key, freezes
// the keyring and types a search as a user would. Everything works on real time, so conditions are
// waited for with a limit. Teardown goes the other way: keyring freed, window, library, then the
// folder.
class WebAddWindowTest : public ::testing::Test {
 protected:
  // The process id in the folder's name keeps test processes running side by side apart. The
  // preferences are filled here because SetUp hands them to the library as it is made.
  WebAddWindowTest()
      : folder_(fs::temp_directory_path() / ("quillex-web-window-" + std::to_string(::getpid()))) {
    application();
    phrases::use_locale({});
    fs::create_directories(folder_);
    defaults_->set_text("dataRoot", folder_.string());
    defaults_->set_text("demo", "20");
  }
  void SetUp() override {
    library_ = std::make_shared<Library>(Library::Setup{folder_.string(), folder_.string(), defaults_,
                                                        scheduler_->scheduling(), nullptr, true});
    SitePublication::install(*library_);
    auto link =
        std::make_shared<LibraryLink>(library_, std::make_shared<core_services::AppSettings>(defaults_));
    window_ = std::make_unique<CollectionWindow>(library_, link, scheduler_->scheduling(), std::nullopt);
    // The window belongs to the unique_ptr. If Qt also deleted it on closing, it would be
    // destroyed twice.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->show();
    window_->open_initial_collection();
    // Both conditions are needed: the families can be listed while the rows of the one shown are
    // still being read.
    WAIT_FOR(!window_->model()->collection().families().empty() && !window_->model()->rows().loading(),
             20000);
  }
  // The keyring is released first, also when a failed assertion has ended the test early, so that
  // closing the window meets one that answers. The folder goes last, after the window and library
  // that use it.
  ~WebAddWindowTest() override {
    keyring_.freeze(false);
    window_.reset();
    library_.reset();
    remove_window_folder(folder_);
  }

  // The family shown holds films, searched at TMDB alone: no request leaves this computer without its key.
  void films_at_tmdb_alone() {
    AppModel& model = *window_->model();
    ASSERT_TRUE(model.collection().family());
    set_web_category(model, "video", model.collection().family()->id);
    // Ticks tmdb and unticks the other sources for video, which is why the search below has
    // exactly one result entry.
    for (const bridge::WebSource& source : arranged_web_sources(*defaults_, std::string("video"), "en"))
      save_web_source_choice(*defaults_, source.id, source.id == "tmdb");
  }

  fs::path folder_;
  // Declared before the library and window, so it is destroyed after them.
  core_services::testing::SecretServicePeer keyring_;
  std::shared_ptr<core_services::MemoryPreferences> defaults_ =
      std::make_shared<core_services::MemoryPreferences>();
  std::shared_ptr<QtScheduler> scheduler_ = std::make_shared<QtScheduler>();
  std::shared_ptr<Library> library_;
  std::unique_ptr<CollectionWindow> window_;
};

// The sheet opens and searches at once; TMDB's search waits for the keyring, then says it did not answer,
// and the key it keeps is neither offered to replace nor lost.
TEST_F(WebAddWindowTest, ASearchWaitsForAKeyringThatDoesNotAnswerWithoutFreezingTheWindow) {
  ASSERT_TRUE(keyring_.ready()) << keyring_.failure();
  // The key has to be stored while the keyring still answers; the freeze comes after it.
  ASSERT_TRUE(save_web_key("kept-key", "tmdb"));
  films_at_tmdb_alone();
  keyring_.freeze(true);
  // Counts turns of the event loop, one every 50 ms. A loop blocked by the keyring would stop the
  // count.
  int turns = 0;
  QTimer ticking;
  QObject::connect(&ticking, &QTimer::timeout, [&] { ++turns; });
  ticking.start(50);

  const auto asked = std::chrono::steady_clock::now();
  QAction* add = window_->findChild<QAction*>("addFromWeb");
  ASSERT_TRUE(add && add->isEnabled());
  add->trigger();
  auto* sheet = dynamic_cast<WebAddSheet*>(window_->sheets()->sheet(Sheet::AddingFromWeb));
  ASSERT_TRUE(sheet);
  WAIT_FOR(sheet->isVisible(), 5000);
  QTest::keyClicks(sheet->search_field(), "Alien");
  QTest::keyClick(sheet->search_field(), Qt::Key_Return);
  // Covers opening the sheet, typing and Return together. A wait on the frozen keyring in any of
  // these would use up the second.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << "the window waited";
  ASSERT_EQ(sheet->state().searching().results().size(), 1u);
  EXPECT_TRUE(sheet->state().searching().results()[0].loading);

  const QString silent =
      "The keyring did not answer, so TMDB cannot be searched with your key or account for now. Unlock the "
      "keyring, then search again.";
  // Searches the labels afresh on each call, because the message appears only once the wait for
  // the key has been given up.
  const auto said = [&] {
    for (const QLabel* label : sheet->troubles()->findChildren<QLabel*>())
      if (label->text() == silent) return true;
    return false;
  };
  WAIT_FOR(said(), 20000);
  // More than 20 ticks at 50 ms means that the loop ran for over a second while the key was
  // awaited.
  EXPECT_GT(turns, 20) << "the event loop stood still while the keyring was asked";
  keyring_.freeze(false);
  // Read from the keyring after the thaw: the failed reading must not have erased or replaced what
  // it holds.
  EXPECT_EQ(read_web_key("tmdb"), "kept-key");
}

}  // namespace
}  // namespace quillex::app
