// Data the application cannot use, made for real on disk: a data folder nobody can write to and damaged
// collection files. The window opens all the same and says why, offscreen, and nothing stored is touched.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/platform/instance.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/ui/window/collection_window.hpp"
#include "Quillex5/ui/window/menu_bar.hpp"
#include "Quillex5/ui/window/no_collection_view.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class RefusedDataTest : public ::testing::Test {
 protected:
  RefusedDataTest() : root_(fs::temp_directory_path() / ("quillex-refused-" + std::to_string(::getpid()))) {
    application();
    phrases::use_locale({});
    fs::remove_all(root_);
    fs::create_directories(root_);
    defaults_->set_text("demo", "30");
  }
  ~RefusedDataTest() override {
    windows_.clear();
    library_.reset();
    fs::remove_all(root_);
  }

  // Starts on the folder as the application does: its lock when it can be taken, then the library.
  void start(const fs::path& folder) {
    InstanceStart launch = start_instance(folder.string(), InstanceRequest::new_window());
    ASSERT_FALSE(launch.handed_over);
    if (launch.lock) lock_.emplace(std::move(*launch.lock));
    defaults_->set_text("dataRoot", folder.string());
    library_ = std::make_shared<Library>(Library::Setup{
        folder.string(), folder.string(), defaults_, scheduler_->scheduling(), nullptr, lock_.has_value()});
    SitePublication::install(*library_);
    link_ = std::make_shared<LibraryLink>(library_, std::make_shared<core_services::AppSettings>(defaults_));
  }

  // "New collection…" is offered nowhere: not on the empty window, not in its menus.
  static void expect_no_new_collection(CollectionWindow& window) {
    EXPECT_FALSE(window.no_collection_view()->new_collection_button()->isEnabled());
    EXPECT_FALSE(window.menus()->action("newCollection")->isEnabled());
    EXPECT_FALSE(window.model()->can_create_collection());
  }

  CollectionWindow& open_window() {
    windows_.push_back(
        std::make_unique<CollectionWindow>(library_, link_, scheduler_->scheduling(), std::nullopt, true));
    windows_.back()->setAttribute(Qt::WA_DeleteOnClose, false);
    windows_.back()->show();
    return *windows_.back();
  }

  fs::path root_;
  std::shared_ptr<core_services::MemoryPreferences> defaults_ =
      std::make_shared<core_services::MemoryPreferences>();
  std::shared_ptr<QtScheduler> scheduler_ = std::make_shared<QtScheduler>();
  std::optional<InstanceLock> lock_;
  std::shared_ptr<Library> library_;
  std::shared_ptr<LibraryLink> link_;
  std::vector<std::unique_ptr<CollectionWindow>> windows_;
};

// A regular file's child refuses even the superuser, for whom a folder without write rights is writable.
TEST_F(RefusedDataTest, AFolderThatCannotBeWrittenOpensAWindowThatSaysWhy) {
  put_bytes(root_ / "file", "not a folder");
  std::vector<fs::path> refusing = {root_ / "file" / "Quillex5"};
  if (::geteuid() != 0) {
    fs::create_directories(root_ / "read-only");
    fs::permissions(root_ / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    refusing.push_back(root_ / "read-only");
  }
  const QString listed = QString::fromStdString(phrases::filled("collection.listFailed", {{"error", ""}}));
  for (const fs::path& folder : refusing) {
    SCOPED_TRACE(folder.string());
    start(folder);
    EXPECT_FALSE(lock_);
    CollectionWindow& window = open_window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.status_label()->text().startsWith(listed))
        << window.status_label()->text().toStdString();
    EXPECT_TRUE(window.status_label()->text().endsWith(" (" + QString::fromStdString(folder.string()) + ")"))
        << window.status_label()->text().toStdString();
    EXPECT_EQ(window.pane_area()->shown(), PaneArea::Shown::NoCollection);
    // No demo is made where it could never be listed, nor any collection.
    EXPECT_FALSE(window.model()->sheets().busy());
    EXPECT_TRUE(library_->collections().empty());
    expect_no_new_collection(window);
    windows_.clear();
  }
  if (::geteuid() != 0) fs::permissions(root_ / "read-only", fs::perms::owner_all);
}

// A list of collections that opens no more says why in the interface's words, not the base's, and stays as
// it was.
TEST_F(RefusedDataTest, AListThatWillNotOpenIsToldInAPhraseAndNothingNewIsOffered) {
  struct Case {
    std::string name;
    fs::path folder;
    std::string cause;
  };
  std::vector<Case> cases = {
      {"damaged", root_ / "damaged", "the collection's file is damaged, or is not a collection"}};
  fs::create_directories(root_ / "damaged" / "collections");
  put_bytes(root_ / "damaged" / "meta.sqlite", std::string(8192, 'q'));
  if (::geteuid() != 0) {
    // A folder used before, then made read-only: its list is there but can no longer be written.
    start(root_ / "read-only");
    windows_.clear();
    library_.reset();
    lock_.reset();
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "read-only"))
      if (!entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_read);
    fs::permissions(root_ / "read-only" / "collections", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(root_ / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    cases.push_back({"read-only", root_ / "read-only", "the collection's file cannot be written to"});
  }
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.name);
    const fs::path meta = refused.folder / "meta.sqlite";
    const std::string stored = file_bytes(meta);
    start(refused.folder);
    CollectionWindow& window = open_window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::string said = phrases::filled(
        "collection.listFailed", {{"error", refused.cause + " (" + refused.folder.string() + ")"}});
    EXPECT_EQ(window.status_label()->text().toStdString(), said);
    EXPECT_EQ(window.no_collection_view()->findChild<QLabel*>("noCollectionReason")->text().toStdString(),
              said);
    expect_no_new_collection(window);
    windows_.clear();
    library_.reset();
    lock_.reset();
    EXPECT_EQ(file_bytes(meta), stored);
  }
  if (::geteuid() != 0) {
    fs::permissions(root_ / "read-only", fs::perms::owner_all);
    fs::permissions(root_ / "read-only" / "collections", fs::perms::owner_all);
  }
}

TEST_F(RefusedDataTest, ADamagedCollectionFileShowsItsCauseAndStaysAsItWas) {
  start(root_ / "data");
  CollectionWindow& maker = open_window();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return maker.model()->rows().source() && !maker.model()->rows().loading(); }, 10000));
  windows_.clear();
  ASSERT_EQ(library_->collections().size(), 1u);
  const fs::path base = library_->collection_path(library_->collections().front().id);
  // Every page written back from the log into the file, which then holds the whole collection.
  sqlite3* connection = nullptr;
  ASSERT_EQ(sqlite3_open(base.c_str(), &connection), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(connection, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(connection);
  const std::string whole = file_bytes(base);
  ASSERT_GT(whole.size(), 4096u);

  std::mt19937 random(5);
  std::string noise(whole.size(), '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  struct Case {
    std::string name;
    std::string bytes;
  };
  for (const Case& damaged :
       {Case{"random bytes", noise}, Case{"cut in half", whole.substr(0, whole.size() / 2)}}) {
    SCOPED_TRACE(damaged.name);
    fs::remove(base.string() + "-wal");
    fs::remove(base.string() + "-shm");
    put_bytes(base, damaged.bytes);

    CollectionWindow& window = open_window();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.model()->collection().refusal() && !window.model()->rows().loading(); }, 10000));
    // The window says what is wrong in its own words, not SQLite's.
    const std::string cause = *window.model()->collection().refusal();
    EXPECT_EQ(cause, phrases::text("read.cause.damaged"));
    const QString said = QString::fromStdString(phrases::filled("collection.openFailed", {{"error", cause}}));
    EXPECT_EQ(window.pane_area()->shown(), PaneArea::Shown::NoSource);
    EXPECT_EQ(window.pane_area()->no_source_title()->text(), said);
    EXPECT_TRUE(window.pane_area()->no_source_hint()->text().isEmpty());
    EXPECT_EQ(window.status_label()->text(), said);
    windows_.clear();
    EXPECT_EQ(file_bytes(base), damaged.bytes);
  }
}

}  // namespace
}  // namespace quillex::app
