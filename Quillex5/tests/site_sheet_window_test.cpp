// The site sheet in a collection window on the real event loop, offscreen: a publication to a folder with
// its progress, its outcome and its settings after a relaunch; and publications to the servers of the
// publication tests (asyncssh, pyftpdlib, proftpd with mod_tls, OpenSSH's sshd), with the questions about
// their keys and certificates, wrong passwords and passphrases, the progress of the sending, and a stop
// resumed by the next publication.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/site_peers.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/site/site_preview.hpp"
#include "Quillex5/ui/site/site_sheet.hpp"
#include "Quillex5/ui/window/collection_window.hpp"
#include "Quillex5/ui/window/window_sheets.hpp"
#include "QuillexCore/platform/keychain.hpp"
#include "QuillexCore/testing/secret_service.hpp"
#include "QuillexCore/testing/server_peers.hpp"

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
    SitePublication::install(*library_);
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
  static void fill_server(SiteSheet& sheet, int transfer, std::uint16_t port, const QString& password,
                          const QString& user = "site", const QString& folder = "www") {
    sheet.panes()->setCurrentIndex(1);
    sheet.findChild<QPushButton*>("toServer")->click();
    auto* transfers = sheet.findChild<QComboBox*>("transfer");
    transfers->setCurrentIndex(transfer);
    transfers->activated(transfer);
    type(sheet, "host", " 127.0.0.1 ");
    type(sheet, "port", QString::number(port));
    type(sheet, "user", user);
    type(sheet, "secret", password);
    type(sheet, "serverFolder", folder);
  }
  static void answer(QMessageBox& question, const QString& button) {
    for (QAbstractButton* shown : question.buttons())
      if (shown->text() == button) return shown->click();
    ADD_FAILURE() << "no button " << button.toStdString();
  }
  static QString outcome(SiteSheet& sheet) {
    return sheet.outcome_text()->isVisible() ? sheet.outcome_text()->text() : "";
  }
  // Publishes, answers the trust question with `button` if one is asked, and waits for the end.
  static void publish_through(SiteSheet& sheet, const QString& button) {
    sheet.publish_button()->click();
    WAIT_FOR(!busy(sheet) || shown_question() != nullptr, 30000);
    if (QMessageBox* question = shown_question()) answer(*question, button);
    WAIT_FOR(!busy(sheet), 30000);
  }
  // Whether Publish still waits for the keyring, or the publication runs.
  static bool busy(SiteSheet& sheet) {
    return sheet.sheet().saving() || sheet.sheet().publication().running();
  }
  static const bridge::PublishReport* report(SiteSheet& sheet) {
    const auto* done = std::get_if<SitePublication::Done>(&sheet.sheet().publication().state());
    return done ? &done->report : nullptr;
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
  // The short content pane needs no scroll bar, however tall the other panes are.
  sheet->resize(sheet->width(), 480);
  const QScrollArea* scroll = sheet->findChild<QScrollArea*>();
  WAIT_FOR(sheet->height() == 480 && scroll->widget()->height() == scroll->viewport()->height(), 5000);
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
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
  WAIT_FOR(!busy(*sheet), 30000);
  EXPECT_EQ(outcome(*sheet), "✔ The site is in the folder.");
  EXPECT_TRUE(fs::exists(out / "index.html"));
  EXPECT_TRUE(testing::anywhere_in(out, "Étagère "));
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

  // A field unticked in the private-fields sheet leaves the site with the next publication: its label and
  // its values are in no published file.
  again->findChild<QPushButton*>("chooseFields")->click();
  QDialog* fields = again->fields_sheet();
  ASSERT_TRUE(fields);
  WAIT_FOR(fields->isVisible(), 5000);
  QCheckBox* place = nullptr;
  for (auto* tick : fields->findChildren<QCheckBox*>())
    if (tick->text() == "Emplacement") place = tick;
  ASSERT_TRUE(place);
  EXPECT_TRUE(place->isChecked());
  place->click();
  fields->findChild<QPushButton*>("ok")->click();
  WAIT_FOR(!again->fields_sheet(), 5000);
  EXPECT_TRUE(again->findChild<QLabel*>("hiddenFields")->text().contains("Emplacement"));
  again->publish_button()->click();
  WAIT_FOR(!busy(*again), 30000);
  EXPECT_EQ(outcome(*again), "✔ The site is in the folder.");
  EXPECT_FALSE(testing::anywhere_in(out, "Étagère "));
  EXPECT_FALSE(testing::anywhere_in(out, "Emplacement"));
}

// The warning that plain FTP sends the password unprotected reads in its orange on the default light palette,
// where that orange was too pale, and on a dark one.
TEST_F(SiteSheetWindowTest, ThePlainFtpWarningReadsOnTheDefaultLightAndOnADarkPalette) {
  const QPalette before = QApplication::palette();
  QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  for (const auto& [name, palette] :
       {std::pair("the default light palette", before), std::pair("dark", dark)}) {
    SCOPED_TRACE(name);
    QApplication::setPalette(palette);
    SiteSheet* sheet = open_sheet();
    ASSERT_TRUE(sheet);
    fill_server(*sheet, 2, 21, "secret");
    auto* warning = sheet->findChild<QLabel*>("ftpWarning");
    ASSERT_TRUE(warning);
    WAIT_FOR(warning->isVisible(), 5000);
    const QColor orange = warning->palette().color(QPalette::WindowText);
    EXPECT_GE(contrast_over(orange, sheet->palette().color(QPalette::Window)), 4.5);
    EXPECT_GT(orange.hsvSaturationF(), 0.5) << "still its orange";
    sheet->reject();
    WAIT_FOR(!window_->sheets()->sheet(Sheet::EditingSite), 5000);
  }
  QApplication::setPalette(before);
}

TEST_F(SiteSheetWindowTest, TheSheetOpensBeforeTheKeyringAndAPasswordItNeverGaveStaysKept) {
  ASSERT_TRUE(keyring_.ready()) << keyring_.failure();
  launch();
  const std::string account = "site." + *window_->model()->collection().id();
  ASSERT_TRUE(core_services::Keychain::save("kept secret", Library::site_secret_service, account, "Quillex"));
  keyring_.freeze(true);
  SiteSheet* sheet = open_sheet();
  ASSERT_TRUE(sheet);
  auto* secret = sheet->findChild<QLineEdit*>("secret");
  EXPECT_EQ(secret->text(), "");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(secret)->text(QAccessible::Name), "Password");
  WAIT_FOR(
      sheet->sheet().notice() ==
          "The keyring did not answer: the password of the server is not shown, and stays as it is kept.",
      8000);
  std::optional<bool> saved;
  sheet->sheet().save([&](bool stored) { saved = stored; });
  EXPECT_EQ(saved, true);
  keyring_.freeze(false);
  EXPECT_EQ(core_services::Keychain::read(Library::site_secret_service, account), "kept secret");

  sheet->sheet().load();
  WAIT_FOR(secret->text() == "kept secret", 5000);
}

// Save writes the password while the window goes on: a keyring that never answers leaves the sheet open
// with its sentence, and the window's event loop turns all the while.
TEST_F(SiteSheetWindowTest, SaveWaitsForAKeyringThatDoesNotAnswerWithoutFreezingTheWindow) {
  ASSERT_TRUE(keyring_.ready()) << keyring_.failure();
  SiteSheet* sheet = open_sheet();
  ASSERT_TRUE(sheet);
  fill_server(*sheet, 0, 2121, "typed secret");
  keyring_.freeze(true);
  int turns = 0;
  QTimer ticking;
  QObject::connect(&ticking, &QTimer::timeout, [&] { ++turns; });
  ticking.start(50);
  auto* save = sheet->findChild<QPushButton*>("save");
  const auto clicked = std::chrono::steady_clock::now();
  save->click();
  EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(1)) << "Save waited in place";
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(sheet->publish_button()->isEnabled());
  auto* message = sheet->findChild<QLabel*>("message");
  WAIT_FOR(message->isVisible() &&
               message->text() == "The password cannot be saved in the keyring of this computer.",
           15000);
  EXPECT_GT(turns, 20) << "the event loop stood still while the keyring was written";
  EXPECT_TRUE(sheet->isVisible()) << "a password not saved keeps the sheet open";
  EXPECT_TRUE(save->isEnabled());

  // Answering again, the keyring takes the password and the sheet closes.
  keyring_.freeze(false);
  save->click();
  WAIT_FOR(!window_->sheets()->sheet(Sheet::EditingSite), 15000);
  EXPECT_EQ(core_services::Keychain::read(Library::site_secret_service,
                                          "site." + *window_->model()->collection().id()),
            "typed secret");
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
  // The page written is in a web view of the module loaded at this first preview.
  EXPECT_TRUE(preview->view()->inherits("QWebEngineView"));
  EXPECT_EQ(preview->view()->property("url").toUrl(),
            QUrl::fromLocalFile(QString::fromStdString(preview->written()->index)));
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
  WAIT_FOR(!busy(*sheet), 20000);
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
  WAIT_FOR(!busy(*sheet), 30000);
  EXPECT_EQ(outcome(*sheet), "ℹ Publishing stopped. The old site stayed as it was.");
  EXPECT_TRUE(sheet->publish_button()->isVisible());
  sheet->publish_button()->click();
  // A certificate trusted after the stop may be asked about again.
  WAIT_FOR(!busy(*sheet) || shown_question() != nullptr, 30000);
  if (QMessageBox* again = shown_question()) answer(*again, "Trust");
  WAIT_FOR(!busy(*sheet), 30000);
  EXPECT_EQ(outcome(*sheet), "✔ The files are sent.");
  EXPECT_TRUE(fs::exists(peer.root / "www" / "index.html"));
  EXPECT_TRUE(sheet->findChild<QPushButton*>("copyAddress")->isHidden());
}

// proftpd with mod_tls: the certificate it signed itself is asked about, a wrong password is refused, and
// the right one sends the site while the sheet counts the files.
TEST_F(SiteSheetWindowTest, ProftpdAsksAboutItsCertificateRefusesAWrongPasswordAndShowsTheSending) {
  ASSERT_TRUE(keyring_.ready()) << keyring_.failure();
  const fs::path home = folder_ / "proftpd-home";
  fs::create_directories(home / "www");
  fs::create_directories(folder_ / "proftpd");
  ASSERT_TRUE(core_services::testing::make_certificate(folder_ / "proftpd"));
  core_services::testing::ProFtpd peer(folder_ / "proftpd", home);
  ASSERT_NE(peer.port, 0);
  SiteSheet* sheet = open_sheet();
  ASSERT_TRUE(sheet);
  fill_server(*sheet, 0, peer.port, "wrong");

  sheet->publish_button()->click();
  QMessageBox* question = nullptr;
  WAIT_FOR((question = shown_question()) != nullptr, 20000);
  EXPECT_EQ(question->text(), "The server's certificate does not match");
  EXPECT_TRUE(
      question->informativeText().startsWith("The server “127.0.0.1” shows a certificate it signed itself."));
  answer(*question, "Trust");
  WAIT_FOR(!busy(*sheet), 20000);
  EXPECT_EQ(outcome(*sheet), "✖ The server refuses the user name or the password.");

  type(*sheet, "secret", "secret");
  // Each step as the sheet shows it when the publication tells of it, and the bar's length while sending.
  QStringList steps;
  int bar_length = 0;
  const auto token = sheet->sheet().publication().observe([&](Changes<SitePublicationChange>) {
    if (!sheet->status_text()->isVisible()) return;
    steps.append(sheet->status_text()->text());
    bar_length = std::max(bar_length, sheet->findChild<QProgressBar*>("progress")->maximum());
  });
  publish_through(*sheet, "Trust");
  EXPECT_EQ(outcome(*sheet), "✔ The files are sent.");
  ASSERT_TRUE(report(*sheet));
  const QString total = QString::number(report(*sheet)->sentFiles);
  EXPECT_TRUE(steps.contains("Connecting to your host…")) << steps.join(" | ").toStdString();
  EXPECT_TRUE(std::ranges::any_of(steps, [&](const QString& step) {
    return step.startsWith("Sending the files: ") && step.endsWith(" of " + total);
  })) << steps.join(" | ").toStdString();
  EXPECT_EQ(bar_length, static_cast<int>(report(*sheet)->sentFiles));
  EXPECT_TRUE(fs::exists(home / "www" / "index.html"));
  EXPECT_EQ(peer.unresumed(), 0u);
}

// A stop while proftpd stores the files slowly leaves the old site; the next publication, to the same host
// and home served again at full speed, sends only what had not gone.
TEST_F(SiteSheetWindowTest, AStopWhileProftpdReceivesIsResumedByTheNextPublication) {
  ASSERT_TRUE(keyring_.ready()) << keyring_.failure();
  const fs::path home = folder_ / "proftpd-home";
  fs::create_directories(home / "www");
  for (const char* name : {"slow", "fast"}) fs::create_directories(folder_ / name);
  ASSERT_TRUE(core_services::testing::make_certificate(folder_ / "slow"));
  for (const char* file : {"cert.pem", "key.pem"})
    fs::copy_file(folder_ / "slow" / file, folder_ / "fast" / file);
  std::optional<core_services::testing::ProFtpd> slow(
      std::in_place, folder_ / "slow", home, core_services::testing::ProFtpdOptions{.store_rate = 16});
  const std::uint16_t port = slow->port;
  ASSERT_NE(port, 0);
  SiteSheet* sheet = open_sheet();
  ASSERT_TRUE(sheet);
  fill_server(*sheet, 0, port, "secret");
  sheet->publish_button()->click();
  auto* bar = sheet->findChild<QProgressBar*>("progress");
  WAIT_FOR(!busy(*sheet) || shown_question() != nullptr, 20000);
  if (QMessageBox* question = shown_question()) answer(*question, "Trust");
  WAIT_FOR(!busy(*sheet) || (bar->maximum() > 0 && bar->value() >= 1), 30000);
  ASSERT_TRUE(sheet->sheet().publication().running());
  sheet->stop_button()->click();
  WAIT_FOR(!busy(*sheet), 30000);
  EXPECT_EQ(outcome(*sheet), "ℹ Publishing stopped. The old site stayed as it was.");
  EXPECT_FALSE(fs::exists(home / "www" / "index.html"));
  slow.reset();

  core_services::testing::ProFtpd fast(folder_ / "fast", home, {.port = port});
  ASSERT_NE(fast.port, 0);
  publish_through(*sheet, "Trust");
  EXPECT_EQ(outcome(*sheet), "✔ The files are sent.");
  ASSERT_TRUE(report(*sheet));
  EXPECT_GT(report(*sheet)->resumedFiles, 0u) << "sent " << report(*sheet)->sentFiles;
  EXPECT_TRUE(fs::exists(home / "www" / "index.html"));
}

// OpenSSH's sshd, signing in by a key locked with a passphrase: the unknown host key is asked about once, a
// wrong passphrase is told, and the right one sends the site.
TEST_F(SiteSheetWindowTest, SshdAsksAboutItsKeyTellsAWrongPassphraseAndSendsBySignInKey) {
  ASSERT_TRUE(keyring_.ready()) << keyring_.failure();
  const fs::path peer_folder = folder_ / "sshd";
  const fs::path home = folder_ / "sshd-home";
  fs::create_directories(peer_folder);
  fs::create_directories(home / "www");
  const fs::path key = peer_folder / "client";
  ASSERT_TRUE(core_services::testing::make_ssh_key(key, "ed25519", "phrase"));
  ASSERT_TRUE(core_services::testing::make_ssh_key(peer_folder / "host", "ed25519"));
  core_services::testing::Sshd peer(peer_folder, peer_folder / "host", {key.string() + ".pub"});
  ASSERT_NE(peer.port, 0);
  SiteSheet* sheet = open_sheet();
  ASSERT_TRUE(sheet);
  fill_server(*sheet, 1, peer.port, "wrong", QString::fromStdString(core_services::testing::current_user()),
              QString::fromStdString((home / "www").string()));
  auto* sign_in = sheet->findChild<QComboBox*>("signIn");
  sign_in->setCurrentIndex(1);
  sign_in->activated(1);
  sheet->sheet().edit([&](bridge::SiteSettings& settings) { settings.server.keyFile = key.string(); });
  EXPECT_EQ(sheet->findChild<QLabel*>("keyPath")->text().toStdString(), key.string());

  sheet->publish_button()->click();
  QMessageBox* question = nullptr;
  WAIT_FOR((question = shown_question()) != nullptr, 20000);
  EXPECT_EQ(question->text(), "First connection to this server");
  EXPECT_EQ(
      question->informativeText().toStdString(),
      "Quillex does not know the server “127.0.0.1” yet. It will remember its fingerprint, and warn you "
      "if it changes.\n\nFingerprint: " +
          core_services::testing::ssh_fingerprint(peer_folder / "host.pub"));
  answer(*question, "Continue");
  WAIT_FOR(!busy(*sheet), 20000);
  EXPECT_EQ(outcome(*sheet), "✖ The SSH key cannot be read: check the chosen file and its passphrase.");

  type(*sheet, "secret", "phrase");
  sheet->publish_button()->click();
  WAIT_FOR(!busy(*sheet), 30000);
  EXPECT_EQ(shown_question(), nullptr);
  EXPECT_EQ(outcome(*sheet), "✔ The files are sent.");
  EXPECT_TRUE(fs::exists(home / "www" / "index.html"));
}

}  // namespace
}  // namespace quillex::app
