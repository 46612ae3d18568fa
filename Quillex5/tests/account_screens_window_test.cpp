// The account's sheets, settings tab and sync status over the local account service, on the offscreen
// platform: driven with the keyboard and the mouse, the account's requests run on virtual time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/testing/cloud_device.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/ui/account/account_dialogs.hpp"
#include "Quillex5/ui/account/account_pane.hpp"
#include "Quillex5/ui/account/status_signs.hpp"
#include "QuillexCore/testing/account_service_peer.hpp"
#include "QuillexCore/testing/secret_service.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;
using core_services::testing::AccountServicePeer;
using core_services::testing::SecretServicePeer;

class AccountWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    phrases::use_locale({});
    ASSERT_TRUE(keyring.ready()) << keyring.failure();
    ASSERT_TRUE(service.ready()) << service.failure();
    fs::remove_all(root);
    window = std::make_unique<QWidget>();
    window->resize(800, 600);
    window->show();
  }
  void TearDown() override { fs::remove_all(root); }

  std::unique_ptr<testing::CloudDevice> device(const std::string& name) {
    return std::make_unique<testing::CloudDevice>(root / name, service.base_url(),
                                                  service.authority_file().string(), scheduler);
  }

  // A collection of this device's own, made as the window makes one.
  void add_collection(testing::CloudDevice& device, const std::string& name) {
    bool made = false;
    device.library->create_collection(name, std::nullopt,
                                      Library::fill_from_model(std::nullopt, false, std::nullopt),
                                      [&](auto created) { made = created.has_value(); });
    scheduler->run_until_idle();
    ASSERT_TRUE(made);
  }

  void sign_up(testing::CloudDevice& device) {
    std::optional<CloudError> failure;
    device.cloud->sign_up("ann@example.org", "tangerine tree", [&](auto error) { failure = error; });
    scheduler->run_until_idle();
    ASSERT_FALSE(failure) << failure->detail();
    device.cloud->set_awaiting_review(false);
  }

  void type(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
  }

  SecretServicePeer keyring;
  AccountServicePeer service{{"--device-limit", "3"}};
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  fs::path root = fs::temp_directory_path() / ("quillex-account-windows-" + std::to_string(::getpid()));
  std::unique_ptr<QWidget> window;
};

TEST_F(AccountWindowsTest, SigningUpThroughTheDialogEndsOnTheAccountReady) {
  auto desk = device("desk");
  auto* dialog = new ConnectDialogView(desk->cloud, window.get());
  dialog->open();
  QTRY_VERIFY(dialog->isVisible());
  ASSERT_TRUE(dialog->link("signup.open"));
  QTest::mouseClick(dialog->link("signup.open"), Qt::LeftButton);
  ASSERT_EQ(dialog->flow()->step(), ConnectFlow::Step::sign_up);
  type(dialog->address_field(), "Ann@Example.org");
  type(dialog->password_field()->field(), "short");
  EXPECT_EQ(dialog->password_field()->field()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(dialog->main_button()->isEnabled());
  type(dialog->password_field()->field(), " enough now");
  EXPECT_TRUE(dialog->main_button()->isEnabled());
  QTest::mouseClick(dialog->password_field()->eye(), Qt::LeftButton);
  EXPECT_EQ(dialog->password_field()->field()->echoMode(), QLineEdit::Normal);
  QTest::keyClick(dialog->password_field()->field(), Qt::Key_Return);
  EXPECT_TRUE(dialog->busy()->isVisible());
  scheduler->run_until_idle();
  // Nothing on either side: the review starts syncing at once and the dialog comes to the account ready.
  QTRY_COMPARE(dialog->flow()->step(), ConnectFlow::Step::ready);
  EXPECT_EQ(dialog->lead()->text(), "Its address: ann@example.org.");
  EXPECT_FALSE(desk->cloud->awaiting_review());
  QTest::keyClick(dialog, Qt::Key_Escape);
  QTRY_VERIFY(!dialog->isVisible());
}

TEST_F(AccountWindowsTest, AWrongPasswordIsToldUnderTheFieldsAndKeepsThem) {
  auto maker = device("maker");
  sign_up(*maker);
  auto desk = device("desk");
  auto* dialog = new ConnectDialogView(desk->cloud, window.get());
  dialog->open();
  EXPECT_FALSE(dialog->main_button()->isEnabled());
  type(dialog->address_field(), "ann@example.org");
  type(dialog->password_field()->field(), "not my password");
  QTest::mouseClick(dialog->main_button(), Qt::LeftButton);
  scheduler->run_until_idle();
  QTRY_VERIFY(dialog->failure_line()->isVisible());
  EXPECT_EQ(dialog->failure_line()->text(), "Incorrect email address or password.");
  EXPECT_EQ(dialog->password_field()->field()->text(), "not my password");
  dialog->close();
}

TEST_F(AccountWindowsTest, TheDevicesDialogRemovesADevice) {
  auto desk = device("desk"), laptop = device("laptop");
  sign_up(*desk);
  laptop->cloud->sign_in("ann@example.org", "tangerine tree", std::nullopt);
  scheduler->run_until_idle();
  auto* dialog = new DevicesView(desk->cloud, window.get());
  dialog->open();
  scheduler->run_until_idle();
  QTRY_COMPARE(dialog->title()->text(), QString("My devices: 2 of 3"));
  QPushButton* remove = dialog->rows()->remove_button(laptop->library->device_id());
  ASSERT_TRUE(remove);
  EXPECT_EQ(dialog->rows()->remove_button(desk->library->device_id()), nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  scheduler->run_until_idle();
  QTRY_COMPARE(dialog->title()->text(), QString("My devices: 1 of 3"));
  EXPECT_EQ(dialog->rows()->remove_button(laptop->library->device_id()), nullptr);
  QTest::keyClick(dialog, Qt::Key_Return);
  QTRY_VERIFY(!dialog->isVisible());
}

TEST_F(AccountWindowsTest, RefusingTheReviewSignsOutAndChangesNothing) {
  auto desk = device("desk"), laptop = device("laptop");
  add_collection(*desk, "Books");
  sign_up(*desk);
  desk->cloud->sync_now(false);
  scheduler->run_until_idle();
  add_collection(*laptop, "Stamps");
  auto* dialog = new ConnectDialogView(laptop->cloud, window.get());
  dialog->open();
  type(dialog->address_field(), "ann@example.org");
  type(dialog->password_field()->field(), "tangerine tree");
  QTest::keyClick(dialog->password_field()->field(), Qt::Key_Return);
  scheduler->run_until_idle();
  QTRY_COMPARE(dialog->flow()->step(), ConnectFlow::Step::review);
  ASSERT_TRUE(dialog->review());
  scheduler->run_until_idle();
  QTRY_VERIFY(dialog->review()->review()->sides().has_value());
  const ReviewSides sides = *dialog->review()->review()->sides();
  ASSERT_EQ(sides.device.size(), 1u);
  EXPECT_EQ(sides.device[0].outcome, ReviewRow::Outcome::copied);
  ASSERT_EQ(sides.account.size(), 1u);
  EXPECT_EQ(sides.account[0].name, "Books");
  EXPECT_EQ(sides.account[0].outcome, ReviewRow::Outcome::copied);
  EXPECT_TRUE(dialog->findChild<QLabel*>("nothingInCommon"));

  // "Sync" asks first; the question's Cancel starts nothing; the review's Cancel signs out.
  QTest::mouseClick(dialog->main_button(), Qt::LeftButton);
  QTRY_VERIFY(dialog->review()->confirmation());
  EXPECT_NE(dialog->review()->confirmation()->informativeText().indexOf("Copied to your account: 1."), -1);
  dialog->review()->confirmation()->reject();
  QTRY_VERIFY(!dialog->review()->confirmation());
  EXPECT_EQ(laptop->cloud->passes_asked(), 0);
  QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
  QTRY_VERIFY(!dialog->isVisible());
  EXPECT_FALSE(laptop->cloud->has_session());
  scheduler->run_until_idle();
  ASSERT_EQ(laptop->library->collections.get().size(), 1u);
  EXPECT_EQ(laptop->library->collections.get()[0].name, "Stamps");
  EXPECT_EQ(laptop->cloud->passes_run(), 0);
}

TEST_F(AccountWindowsTest, TheSignsFollowAPassFromWaitingToDoneAndToFailed) {
  auto desk = device("desk");
  add_collection(*desk, "Books");
  sign_up(*desk);
  SyncStatusLine line(desk->cloud, [] {});
  AccountPane pane(desk->cloud);
  pane.show();
  desk->library->note_change();
  scheduler->run_until_idle();
  QTRY_COMPARE(line.status().sign, StatusSign::to_send);
  EXPECT_EQ(line.status().words, "Changes to send");
  EXPECT_EQ(pane.line().mark, SyncLine::Mark::to_send);

  QTest::mouseClick(pane.main_button(), Qt::LeftButton);
  EXPECT_TRUE(pane.pass_shown());
  scheduler->run_until_idle();
  QTRY_VERIFY(!pane.pass_shown());
  QTRY_COMPARE(line.status().sign, StatusSign::up_to_date);
  EXPECT_EQ(pane.line().mark, SyncLine::Mark::done);
  EXPECT_TRUE(pane.words()->text().startsWith("Up to date, "));

  ASSERT_TRUE(service.fail_next(1, 503));
  desk->cloud->sync_now(true);
  scheduler->run_until_idle();
  QTRY_COMPARE(line.status().sign, StatusSign::offline);
  EXPECT_EQ(pane.line().mark, SyncLine::Mark::waiting);
  EXPECT_EQ(pane.words()->text(), "Waiting for a connection");

  // The sign's bubble explains it.
  line.signed_line()->open_bubble();
  ASSERT_TRUE(line.signed_line()->bubble());
  EXPECT_EQ(line.signed_line()->bubble()->words()->text().toStdString(), phrases::text("sync.signOffline"));
  line.signed_line()->bubble()->close();

  // Signing out shows the account section at once.
  desk->cloud->sign_out();
  EXPECT_TRUE(pane.footer()->isVisible());
  EXPECT_EQ(pane.footer()->text().toStdString(), phrases::text("settings.signInHelp"));
}

TEST(StatusSigns, CutOutsShowTheBackgroundAndHandsAreFilled) {
  QPainterPath tick = status_sign_path(StatusSign::up_to_date);
  EXPECT_TRUE(tick.contains(QPointF(8, 1.5)));
  EXPECT_FALSE(tick.contains(QPointF(7, 10)));
  QPainterPath clock = status_sign_path(StatusSign::server_waits);
  EXPECT_TRUE(clock.contains(QPointF(8, 6)));
  EXPECT_FALSE(clock.contains(QPointF(5, 11)));
  EXPECT_FALSE(status_sign_path(StatusSign::item_waits).contains(QPointF(8, 6)));
  QPainterPath attention = status_sign_path(StatusSign::attention);
  EXPECT_TRUE(attention.contains(QPointF(4, 13)));
  EXPECT_FALSE(attention.contains(QPointF(8, 7)));
  EXPECT_FALSE(attention.contains(QPointF(8, 12.1)));
}

}  // namespace
}  // namespace quillex::app
