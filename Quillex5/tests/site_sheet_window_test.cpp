// The site sheet in a collection window on the real event loop, offscreen: a publication to a folder with
// its progress, its outcome and its settings after a relaunch; and one to the SFTP server of the publication
// tests, with the question about its key, a wrong password, and a stop resumed by the next publication.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QWebEngineView>
#include <filesystem>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/site_peers.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/site/site_preview.hpp"
#include "Quillex5/ui/site/site_sheet.hpp"
#include "Quillex5/ui/window/collection_window.hpp"
#include "Quillex5/ui/window/window_sheets.hpp"
#include "QuillexCore/testing/secret_service.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;

class SiteSheetWindowTest : public ::testing::Test {
 protected:
  SiteSheetWindowTest()
      : folder_(fs::temp_directory_path() /
                ("quillex-site-" + std::to_string(::getpid()) + "-" + std::to_string(++made_))) {
    application();
    phrases::use_locale({});
    fs::create_directories(folder_);
    fs::create_directory_symlink(fs::path(QUILLEX_SOURCE_DIR) / "shared/strings", folder_ / "strings");
    defaults_->set_text("dataRoot", folder_.string());
    defaults_->set_text("demo", "200");
    launch();
  }
  ~SiteSheetWindowTest() override {
    window_.reset();
    library_.reset();
    remove_window_folder(folder_);
  }

  // The library and a window on its demo collection, as at a launch of the application.
  void launch() {
    window_.reset();
    library_ = std::make_shared<Library>(Library::Setup{folder_.string(), folder_.string(), defaults_,
                                                        scheduler_->scheduling(), nullptr, true});
    auto link =
        std::make_shared<LibraryLink>(library_, std::make_shared<core_services::AppSettings>(defaults_));
    window_ = std::make_unique<CollectionWindow>(library_, link, scheduler_->scheduling(), std::nullopt);
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->show();
    window_->open_initial_collection();
    WAIT_FOR(!window_->model()->collection().families().empty() && !window_->model()->rows().loading(),
             20000);
  }

  // The sheet opened from the collection menu.
  SiteSheet* open_sheet() {
    QAction* publish = window_->findChild<QAction*>("publish");
    EXPECT_TRUE(publish && publish->isEnabled());
    if (!publish) return nullptr;
    publish->trigger();
    auto* sheet = dynamic_cast<SiteSheet*>(window_->sheets()->sheet(Sheet::EditingSite));
    EXPECT_WAIT_FOR(sheet && sheet->isVisible(), 5000);
    return sheet;
  }
  static void type(QWidget& sheet, const char* field, const QString& text) {
    auto* line = sheet.findChild<QLineEdit*>(field);
    ASSERT_TRUE(line) << field;
    line->clear();
    QTest::keyClicks(line, text);
  }
  static QMessageBox* shown_question() {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(widget);
          box && box->isVisible() && box->objectName() == "siteTrustQuestion")
        return box;
    for (QWidget* widget : QApplication::allWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(widget);
          box && box->isVisible() && box->objectName() == "siteTrustQuestion")
        return box;
    return nullptr;
  }
  // The online pane filled as a user types it: a host of the transfer at that index of the picker.
  static void fill_server(SiteSheet& sheet, int transfer, std::uint16_t port, const QString& password) {
    sheet.panes()->setCurrentIndex(1);
    sheet.findChild<QPushButton*>("toServer")->click();
    auto* transfers = sheet.findChild<QComboBox*>("transfer");
    transfers->setCurrentIndex(transfer);
    transfers->activated(transfer);
    type(sheet, "host", " 127.0.0.1 ");
    type(sheet, "port", QString::number(port));
    type(sheet, "user", "site");
    type(sheet, "secret", password);
    type(sheet, "serverFolder", "www");
  }
  static void answer(QMessageBox& question, const QString& button) {
    for (QAbstractButton* shown : question.buttons())
      if (shown->text() == button) return shown->click();
    ADD_FAILURE() << "no button " << button.toStdString();
  }
  static QString outcome(SiteSheet& sheet) {
    return sheet.outcome_text()->isVisible() ? sheet.outcome_text()->text() : "";
  }

  inline static int made_ = 0;
  fs::path folder_;
  core_services::testing::SecretServicePeer keyring_;
  std::shared_ptr<core_services::MemoryPreferences> defaults_ =
      std::make_shared<core_services::MemoryPreferences>();
  std::shared_ptr<QtScheduler> scheduler_ = std::make_shared<QtScheduler>();
  std::shared_ptr<Library> library_;
  std::unique_ptr<CollectionWindow> window_;
};

TEST_F(SiteSheetWindowTest, AFolderPublicationShowsItsProgressAndOutcomeAndItsSettingsStayAfterARelaunch) {
  ASSERT_TRUE(keyring_.ready()) << keyring_.failure();
  const fs::path out = folder_ / "published";
  fs::create_directories(out);
  SiteSheet* sheet = open_sheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->panes()->tabText(0), "Content");
  sheet->panes()->setCurrentIndex(1);
  EXPECT_EQ(sheet->sheet().pane(), SitePane::Online);
  sheet->findChild<QPushButton*>("toFolder")->click();
  // No folder yet: the online tab is marked and the bottom bar names what is missing; Publish only shows it.
  EXPECT_EQ(sheet->panes()->tabText(1), "\u26A0\uFE0E Online");
  EXPECT_EQ(sheet->findChild<QLabel*>("message")->text(), "Choose the folder to write the site in.");
  sheet->sheet().edit([&](bridge::SiteSettings& settings) { settings.folder = out.string(); });
  EXPECT_EQ(sheet->panes()->tabText(1), "Online");
  sheet->panes()->setCurrentIndex(2);
  sheet->findChild<QCheckBox*>("indexable")->click();

  sheet->publish_button()->click();
  EXPECT_TRUE(sheet->status_text()->isVisible());
  EXPECT_EQ(sheet->status_text()->text(), "Preparing the site…");
  EXPECT_TRUE(sheet->stop_button()->isVisible());
  EXPECT_FALSE(sheet->publish_button()->isVisible());
  WAIT_FOR(!sheet->sheet().publication().running(), 30000);
  EXPECT_EQ(outcome(*sheet), "✔ The site is in the folder.");
  EXPECT_TRUE(fs::exists(out / "index.html"));
  EXPECT_EQ(sheet->findChild<QPushButton*>("place")->text(), "Show the folder");
  EXPECT_FALSE(sheet->findChild<QPushButton*>("copyAddress")->isVisible());
  EXPECT_EQ(sheet->findChild<QPushButton*>("close")->text(), "Close");
  sheet->findChild<QPushButton*>("close")->click();
  WAIT_FOR(!window_->sheets()->sheet(Sheet::EditingSite), 5000);

  launch();
  SiteSheet* again = open_sheet();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->sheet().settings().destination, bridge::SiteDestination::folder);
  EXPECT_EQ(again->sheet().settings().folder, out.string());
  EXPECT_EQ(again->sheet().settings().indexable, !bridge::siteDefaultSettings("en").indexable);
  // A new process has published nothing yet: no status block, Cancel rather than Close.
  EXPECT_EQ(outcome(*again), "");
  EXPECT_EQ(again->findChild<QPushButton*>("close")->text(), "Cancel");
}

TEST_F(SiteSheetWindowTest, ThePreviewShowsTheWrittenSiteInTheEmbeddedView) {
  SiteSheet* sheet = open_sheet();
  ASSERT_TRUE(sheet);
  sheet->preview_button()->click();
  auto* preview = dynamic_cast<SitePreviewSheet*>(sheet->preview_sheet());
  ASSERT_TRUE(preview);
  WAIT_FOR(preview->written().has_value() || preview->failure()->isVisible(), 30000);
  ASSERT_TRUE(preview->written()) << preview->failure()->text().toStdString();
  EXPECT_EQ(preview->written()->cards, 200u);
  EXPECT_TRUE(fs::exists(preview->written()->index));
  EXPECT_TRUE(preview->written()->index.starts_with((folder_ / "sites").string()));
  preview->widths()->setCurrentIndex(1);
  EXPECT_EQ(preview->view()->width(), 390);
}

TEST_F(SiteSheetWindowTest, AnSftpHostAsksAboutItsKeyThenRefusesAWrongPassword) {
  ASSERT_TRUE(keyring_.ready()) << keyring_.failure();
  testing::SftpPeer peer(folder_ / "sftp");
  ASSERT_NE(peer.port, 0);
  SiteSheet* sheet = open_sheet();
  ASSERT_TRUE(sheet);
  fill_server(*sheet, 1, peer.port, "wrong");

  sheet->publish_button()->click();
  QMessageBox* question = nullptr;
  WAIT_FOR((question = shown_question()) != nullptr, 20000);
  EXPECT_EQ(question->text(), "First connection to this server");
  EXPECT_TRUE(question->informativeText().startsWith("Quillex does not know the server “127.0.0.1” yet."));
  EXPECT_TRUE(question->informativeText().contains("\n\nFingerprint: "));
  answer(*question, "Continue");
  WAIT_FOR(!sheet->sheet().publication().running(), 20000);
  EXPECT_EQ(outcome(*sheet), "✖ The server refuses the user name or the password.");
  // The password was stored as typed, and only in the keyring.
  EXPECT_EQ(keyring_.items(Library::site_secret_service, "site." + *sheet->sheet().collection_id()).size(),
            1u);
}

// The stop is clicked while the certificate question waits, so that it lands before the run ends however fast
// the server is; the publication model's tests show a stop while sending resumed.
TEST_F(SiteSheetWindowTest, AStopWhileTheRunWaitsEndsItAndTheNextPublicationSendsTheSite) {
  ASSERT_TRUE(keyring_.ready()) << keyring_.failure();
  testing::FtpsPeer peer(folder_ / "ftps");
  ASSERT_NE(peer.port, 0);
  SiteSheet* sheet = open_sheet();
  ASSERT_TRUE(sheet);
  fill_server(*sheet, 0, peer.port, "secret");
  sheet->publish_button()->click();
  QMessageBox* question = nullptr;
  WAIT_FOR((question = shown_question()) != nullptr, 20000);
  EXPECT_TRUE(
      question->informativeText().startsWith("The server “127.0.0.1” shows a certificate it signed itself."));
  ASSERT_TRUE(sheet->stop_button()->isVisible());
  sheet->stop_button()->click();
  answer(*question, "Trust");
  WAIT_FOR(!sheet->sheet().publication().running(), 30000);
  EXPECT_EQ(outcome(*sheet), "ⓘ Publishing stopped. The old site stayed as it was.");
  EXPECT_TRUE(sheet->publish_button()->isVisible());
  sheet->publish_button()->click();
  // A certificate trusted after the stop may be asked about again.
  WAIT_FOR(!sheet->sheet().publication().running() || shown_question() != nullptr, 30000);
  if (QMessageBox* again = shown_question()) answer(*again, "Trust");
  WAIT_FOR(!sheet->sheet().publication().running(), 30000);
  EXPECT_EQ(outcome(*sheet), "✔ The files are sent.");
  EXPECT_TRUE(fs::exists(peer.root / "www" / "index.html"));
  EXPECT_TRUE(sheet->findChild<QPushButton*>("copyAddress")->isHidden());
}

}  // namespace
}  // namespace quillex::app
