// The account's sheets, settings tab and sync status over the local account service, on the offscreen
// platform: driven with the keyboard and the mouse, the account's requests run on virtual time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "Quillex5/model/account/window_account.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/model/testing/cloud_device.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/platform/qt_languages.hpp"
#include "Quillex5/tests/accessible_reading.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/question_keys.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/account/account_dialogs.hpp"
#include "Quillex5/ui/account/account_entry.hpp"
#include "Quillex5/ui/account/account_pane.hpp"
#include "Quillex5/ui/account/status_signs.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/settings/settings_window.hpp"
#include "QuillexCore/testing/account_service_peer.hpp"
#include "QuillexCore/testing/secret_service.hpp"
#include "QuillexCore/testing/tls_server.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;
using core_services::testing::AccountServicePeer;
using core_services::testing::SecretServicePeer;

// Each test builds its own keyring, account service, scheduler and folder, and the devices it
// makes share them, so one `run_until_idle()` carries out the pending requests of every device.
// Requests stand still until the scheduler runs, which lets a test look at a dialog while its
// request is under way. What Qt does by itself, such as showing or closing a window, is waited for
// with WAIT_FOR instead.
class AccountWindowsTest : public ::testing::Test {
 protected:
  // The application comes first because no QWidget can exist without one. A keyring or service
  // that did not start fails here fatally, and GoogleTest then skips the test's body.
  void SetUp() override {
    application();
    phrases::use_locale({});
    ASSERT_TRUE(keyring.ready()) << keyring.failure();
    ASSERT_TRUE(service.ready()) << service.failure();
    // The folder's name holds only the process id, so an earlier test of this process, or an old
    // process with the same id, may have left files under it.
    fs::remove_all(root);
    window = std::make_unique<QWidget>();
    window->resize(800, 600);
    window->show();
  }
  // Devices held as locals of a test's body are already destroyed when this runs. Those held by a
  // derived fixture are not.
  void TearDown() override { fs::remove_all(root); }

  // The name picks the folder, so two names are two computers on one account service, and the same
  // name used again is the same computer's data. All devices run on the one scheduler, so virtual
  // time passes for them together.
  std::unique_ptr<testing::CloudDevice> device(const std::string& name) {
    return std::make_unique<testing::CloudDevice>(root / name, service.base_url(),
                                                  service.authority_file().string(), scheduler);
  }

  // A collection of this device's own, made as the window makes one.
  void add_collection(testing::CloudDevice& device, const std::string& name) {
    // Starts false, so a creation that never calls back fails the assertion just as a refused one
    // does. The callback writes to this local, hence the scheduler is run before the function
    // returns.
    bool made = false;
    device.library->list().create(name, std::nullopt,
                                  Library::fill_from_model(std::nullopt, false, std::nullopt),
                                  [&](auto created) { made = created.has_value(); });
    scheduler->run_until_idle();
    ASSERT_TRUE(made);
  }

  // Signs Ann up without a dialog and ends the review that a sign-up leaves waiting, so that a
  // pass can follow. A test about the review itself must call `access().sign_up` directly. The
  // assertion leaves only this helper: a caller that must stop on failure wraps the call in
  // ASSERT_NO_FATAL_FAILURE.
  void sign_up(testing::CloudDevice& device) {
    std::optional<CloudError> failure;
    device.cloud->access().sign_up("ann@example.org", "tangerine tree", [&](auto error) { failure = error; });
    scheduler->run_until_idle();
    ASSERT_FALSE(failure) << failure->detail();
    device.cloud->session().set_awaiting_review(false);
  }

  // Adds to what the field already holds and replaces nothing: "short" followed by " enough now"
  // leaves "short enough now".
  void type(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
  }

  // Books sent to Ann's account from the desk; Stamps made on the laptop, which has no account yet.
  void books_on_the_account_stamps_here(testing::CloudDevice& desk, testing::CloudDevice& laptop) {
    // The collection exists before the sign-up, and the pass then sends it. Stamps is made last
    // and on the other device, so the two sides share no collection and a sign-in on the laptop
    // has something to review on each side.
    add_collection(desk, "Books");
    sign_up(desk);
    desk.cloud->passes().sync_now(false);
    scheduler->run_until_idle();
    add_collection(laptop, "Stamps");
  }

  // Ann's desk signed up, then launched again over its keyring locked; none when the keyring did not lock.
  std::unique_ptr<testing::CloudDevice> relaunched_over_a_locked_keyring() {
    // The first desk lives until this function returns, so its defaults can be handed to the
    // second. The same folder and the same defaults make the relaunched device the one that signed
    // up.
    auto desk = device("desk");
    sign_up(*desk);
    // Callers must check for null before using the device.
    if (!keyring.lock(true)) return nullptr;
    auto relaunched = std::make_unique<testing::CloudDevice>(
        root / "desk", service.base_url(), service.authority_file().string(), scheduler, desk->defaults);
    // The keyring is locked by now, so the restore cannot read the kept session. The device is
    // returned without it, and the session comes only once the keyring is unlocked.
    relaunched->cloud->restore();
    scheduler->run_until_idle();
    return relaunched;
  }

  // The connect dialog over the window, once Ann's address and password were typed and sent with Return.
  ConnectDialogView* signed_in_dialog(testing::CloudDevice& device) {
    // The dialog belongs to the window as its Qt parent, so no test deletes it. A test that
    // outlives the dialog's closing should hold it in a QPointer.
    auto* dialog = new ConnectDialogView(device.cloud, window.get());
    dialog->open();
    type(dialog->address_field(), "ann@example.org");
    type(dialog->password_field()->field(), "tangerine tree");
    QTest::keyClick(dialog->password_field()->field(), Qt::Key_Return);
    // Runs the sign-in to its end. Where the account and the device hold collections, the dialog
    // is then on its way to the review step, which callers still wait for.
    scheduler->run_until_idle();
    return dialog;
  }

  // Members are destroyed in reverse order, so the window and the dialogs it owns go first, while
  // the scheduler, the service and the keyring are still there.
  SecretServicePeer keyring;
  // The limit of three is what the devices dialog shows as "of 3", and it also bounds how many
  // devices a test may sign in to one account.
  AccountServicePeer service{{"--device-limit", "3"}};
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  // The process id keeps test processes that run at the same time out of each other's folders.
  fs::path root = fs::temp_directory_path() / ("quillex-account-windows-" + std::to_string(::getpid()));
  std::unique_ptr<QWidget> window;
};

TEST_F(AccountWindowsTest, SigningUpThroughTheDialogEndsOnTheAccountReady) {
  auto desk = device("desk");
  auto* dialog = new ConnectDialogView(desk->cloud, window.get());
  dialog->open();
  WAIT_FOR(dialog->isVisible(), 5000);
  ASSERT_TRUE(dialog->link("signup.open"));
  QTest::mouseClick(dialog->link("signup.open"), Qt::LeftButton);
  ASSERT_EQ(dialog->flow()->step(), ConnectFlow::Step::sign_up);
  // Typed with capitals on purpose: the last step must show the address in small letters.
  type(dialog->address_field(), "Ann@Example.org");
  type(dialog->password_field()->field(), "short");
  EXPECT_EQ(dialog->password_field()->field()->echoMode(), QLineEdit::Password);
  // Five characters are too few, so the button stays off. The next typing brings the password to
  // 16 characters and turns it on.
  EXPECT_FALSE(dialog->main_button()->isEnabled());
  type(dialog->password_field()->field(), " enough now");
  EXPECT_TRUE(dialog->main_button()->isEnabled());
  EXPECT_EQ(testing::spoken_button(dialog->password_field()->eye()), "Show password");
  QTest::mouseClick(dialog->password_field()->eye(), Qt::LeftButton);
  EXPECT_EQ(dialog->password_field()->field()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(testing::spoken_button(dialog->password_field()->eye()), "Hide password");
  QTest::keyClick(dialog->password_field()->field(), Qt::Key_Return);
  // Looked at before the scheduler runs, while the sign-up request is still pending. After
  // `run_until_idle()` the busy sign could already be gone.
  EXPECT_TRUE(dialog->busy()->isVisible());
  scheduler->run_until_idle();
  // Nothing on either side: the review starts syncing at once and the dialog comes to the account ready.
  WAIT_FOR(dialog->flow()->step() == ConnectFlow::Step::ready, 5000);
  EXPECT_EQ(dialog->lead()->text(), "Its address: ann@example.org.");
  EXPECT_FALSE(desk->cloud->session().awaiting_review());
  QTest::keyClick(dialog, Qt::Key_Escape);
  WAIT_FOR(!dialog->isVisible(), 5000);
}

TEST_F(AccountWindowsTest, AWrongPasswordIsToldUnderTheFieldsAndAloudAndKeepsThem) {
  // Another device makes the account first, so the address is known and only the password is
  // wrong.
  auto maker = device("maker");
  sign_up(*maker);
  auto desk = device("desk");
  auto* dialog = new ConnectDialogView(desk->cloud, window.get());
  dialog->open();
  EXPECT_FALSE(dialog->main_button()->isEnabled());
  type(dialog->address_field(), "ann@example.org");
  type(dialog->password_field()->field(), "not my password");
  // Starts listening just before the click, so the announcements of the dialog opening and of the
  // typing are left out and the list can be compared whole.
  testing::HeardEvents heard;
  QTest::mouseClick(dialog->main_button(), Qt::LeftButton);
  scheduler->run_until_idle();
  WAIT_FOR(dialog->failure_line()->isVisible(), 5000);
  EXPECT_EQ(dialog->failure_line()->text(), "Incorrect email address or password.");
  // Told to a screen reader once, as it shows.
  EXPECT_EQ(heard.announced(), std::vector<std::string>{"Incorrect email address or password."});
  EXPECT_EQ(dialog->password_field()->field()->text(), "not my password");
  dialog->close();
}

// On a dark palette the failure reads: its red is lightened over the dark dialog.
TEST_F(AccountWindowsTest, AWrongPasswordIsToldReadablyOnADarkPalette) {
  auto maker = device("maker");
  sign_up(*maker);
  // The palette belongs to the whole application and would reach the tests that follow, so the one
  // in use is kept and put back at the end.
  const QPalette before = QApplication::palette();
  QPalette dark(QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  QApplication::setPalette(dark);
  // The dialog is built after the dark palette is set, so it is dark from the start.
  auto desk = device("desk");
  auto* dialog = new ConnectDialogView(desk->cloud, window.get());
  dialog->open();
  type(dialog->address_field(), "ann@example.org");
  type(dialog->password_field()->field(), "not my password");
  QTest::mouseClick(dialog->main_button(), Qt::LeftButton);
  scheduler->run_until_idle();
  WAIT_FOR(dialog->failure_line()->isVisible(), 5000);
  // Polishing applies the style's and style sheet's final palette to the label, so the colour read
  // next is the one it is drawn with.
  dialog->failure_line()->ensurePolished();
  EXPECT_GE(contrast_over(dialog->failure_line()->palette().color(QPalette::WindowText),
                          dialog->palette().color(QPalette::Window)),
            4.5);
  dialog->close();
  QApplication::setPalette(before);
}

TEST_F(AccountWindowsTest, TheDevicesDialogRemovesADevice) {
  auto desk = device("desk"), laptop = device("laptop");
  sign_up(*desk);
  // This sign-in bypasses the dialogs and leaves the laptop's review unanswered. That is enough
  // here, since the device counts on the account as soon as it has signed in.
  laptop->cloud->access().sign_in("ann@example.org", "tangerine tree", std::nullopt);
  scheduler->run_until_idle();
  auto* dialog = new DevicesView(part_of(desk->cloud, &CloudSync::session),
                                 part_of(desk->cloud, &CloudSync::passes), window.get());
  dialog->open();
  // The list of devices comes from the service, so the title has its count only after the request
  // has run.
  scheduler->run_until_idle();
  WAIT_FOR(dialog->title()->text() == QString("My devices: 2 of 3"), 5000);
  QPushButton* remove = dialog->rows()->remove_button(laptop->library->device_id());
  ASSERT_TRUE(remove);
  // A device gets no button to remove itself: the desk's own row gives null where the laptop's
  // gives a button.
  EXPECT_EQ(dialog->rows()->remove_button(desk->library->device_id()), nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  scheduler->run_until_idle();
  WAIT_FOR(dialog->title()->text() == QString("My devices: 1 of 3"), 5000);
  // Null here because the laptop's row has gone, not because the laptop is the device in use.
  EXPECT_EQ(dialog->rows()->remove_button(laptop->library->device_id()), nullptr);
  QTest::keyClick(dialog, Qt::Key_Return);
  WAIT_FOR(!dialog->isVisible(), 5000);
}

TEST_F(AccountWindowsTest, RefusingTheReviewSignsOutAndChangesNothing) {
  auto desk = device("desk"), laptop = device("laptop");
  books_on_the_account_stamps_here(*desk, *laptop);
  auto* dialog = signed_in_dialog(*laptop);
  WAIT_FOR(dialog->flow()->step() == ConnectFlow::Step::review, 5000);
  ASSERT_TRUE(dialog->review());
  // Reaching the review step and knowing its two sides are separate: the sides come from a further
  // read, so they are optional until then.
  scheduler->run_until_idle();
  WAIT_FOR(dialog->review()->review()->sides().has_value(), 5000);
  // A copy, so the rows checked below do not change with the review.
  const ReviewSides sides = *dialog->review()->review()->sides();
  ASSERT_EQ(sides.device.size(), 1u);
  // Stamps exists only on the laptop and Books only in the account, so each side has one row and
  // each would be copied to the other.
  EXPECT_EQ(sides.device[0].outcome, ReviewRow::Outcome::copied);
  ASSERT_EQ(sides.account.size(), 1u);
  EXPECT_EQ(sides.account[0].name, "Books");
  EXPECT_EQ(sides.account[0].outcome, ReviewRow::Outcome::copied);
  EXPECT_TRUE(dialog->findChild<QLabel*>("nothingInCommon"));

  // "Sync" asks first; the question's Cancel starts nothing; the review's Cancel signs out.
  QTest::mouseClick(dialog->main_button(), Qt::LeftButton);
  WAIT_FOR(dialog->review()->confirmation(), 5000);
  // The one collection counted is Stamps, which the account does not have yet.
  EXPECT_NE(dialog->review()->confirmation()->informativeText().indexOf("Copied to your account: 1."), -1);
  dialog->review()->confirmation()->reject();
  WAIT_FOR(!dialog->review()->confirmation(), 5000);
  // Read while the session still exists: the refused question must not even have asked for a pass.
  // The count of passes run is checked at the very end, after the sign-out.
  EXPECT_EQ(laptop->cloud->passes().passes_asked(), 0);
  QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
  WAIT_FOR(!dialog->isVisible(), 5000);
  EXPECT_FALSE(laptop->cloud->session().has_session());
  // Lets anything still pending happen before the collections are counted, so a late change could
  // not slip past the checks.
  scheduler->run_until_idle();
  ASSERT_EQ(laptop->library->collections.get().size(), 1u);
  EXPECT_EQ(laptop->library->collections.get()[0].name, "Stamps");
  EXPECT_EQ(laptop->cloud->passes().passes_run(), 0);
}

// The two devices first hold the same two collections, then the desk trashes one while the laptop
// is signed out. On signing in again the laptop is offered a review that would delete its copy,
// and refusing it must leave both collections in place.
TEST_F(AccountWindowsTest, RefusingAReviewThatWouldDeleteACollectionKeepsIt) {
  auto desk = device("desk"), laptop = device("laptop");
  add_collection(*desk, "Books");
  add_collection(*desk, "Stamps");
  sign_up(*desk);
  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  laptop->cloud->access().sign_in("ann@example.org", "tangerine tree", std::nullopt);
  scheduler->run_until_idle();
  // The laptop has no collection of its own to review, so the review is ended here and the pass
  // simply brings it both from the account.
  laptop->cloud->session().set_awaiting_review(false);
  laptop->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  ASSERT_EQ(laptop->library->collections.get().size(), 2u);
  // Signing out leaves the collections on the computer, and the rest of the test rests on that:
  // the laptop still holds Stamps when the account no longer does.
  laptop->cloud->sign_out();

  // The desk puts Stamps in the trash; the laptop, signed out meanwhile, still has it.
  const auto stamps = std::ranges::find(desk->library->collections.get(), std::string("Stamps"),
                                        &Library::CollectionEntry::name);
  ASSERT_NE(stamps, desk->library->collections.get().end());
  // The id is copied out before the refresh below, as the iterator points into the library's list
  // and a rebuilt list would leave it dangling.
  const std::string stamps_id = stamps->id;
  desk->library->list().meta()->trash_collection(stamps_id, scheduler->now_text(),
                                                 desk->library->device_id());
  // The trashing was written straight to the stored data, past the list, so the list is read again
  // before the pass sends the change.
  desk->library->list().refresh();
  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();

  auto* dialog = signed_in_dialog(*laptop);
  WAIT_FOR(dialog->review() && dialog->review()->review()->sides().has_value(), 5000);
  const ReviewSides sides = *dialog->review()->review()->sides();
  EXPECT_EQ(dialog->windowTitle().toStdString(), phrases::text("review.title"));
  // The laptop has Books, already on both sides, and Stamps, which would go to the trash. The
  // account is left with Books alone.
  ASSERT_EQ(sides.device.size(), 2u);
  EXPECT_EQ(sides.device[0].name, "Books");
  EXPECT_EQ(sides.device[0].outcome, ReviewRow::Outcome::already);
  EXPECT_EQ(sides.device[1].outcome, ReviewRow::Outcome::to_trash);
  ASSERT_EQ(sides.account.size(), 1u);
  auto* result = dialog->findChild<QLabel*>("reviewResult");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->text().toStdString(), phrases::text("review.resultDeleted"));
  // Books is on both sides, so the sentence for two sides that share nothing must be absent.
  EXPECT_FALSE(dialog->findChild<QLabel*>("nothingInCommon"));

  // Return in the review stands for its main button, which only opens the question. Nothing is
  // synced by this key.
  QTest::keyClick(dialog, Qt::Key_Return);
  WAIT_FOR(dialog->review()->confirmation(), 5000);
  const QString asked = dialog->review()->confirmation()->informativeText();
  EXPECT_NE(asked.indexOf("Deleted from this computer: 1."), -1) << asked.toStdString();
  EXPECT_NE(asked.indexOf("This cannot be undone."), -1);
  dialog->review()->confirmation()->reject();
  WAIT_FOR(!dialog->review()->confirmation(), 5000);
  // Escape refuses the review as its Cancel does: the dialog closes and the session is given up.
  QTest::keyClick(dialog, Qt::Key_Escape);
  WAIT_FOR(!dialog->isVisible(), 5000);
  scheduler->run_until_idle();
  EXPECT_FALSE(laptop->cloud->session().has_session());
  EXPECT_EQ(laptop->library->collections.get().size(), 2u);
  // The trash is checked as well as the list, since a collection could be kept in one and still
  // wrongly appear in the other.
  EXPECT_TRUE(laptop->library->trashed_collections.get().empty());
}

// The pass after the review cannot be undone: Return in the review asks, and no key answers yes.
TEST_F(AccountWindowsTest, TheReviewsConfirmationStartsNoPassOnAnyKey) {
  auto desk = device("desk"), laptop = device("laptop");
  books_on_the_account_stamps_here(*desk, *laptop);
  // A QPointer turns null if an answer closes and deletes the dialog, so the functions below can
  // notice that instead of using a deleted widget.
  const QPointer<ConnectDialogView> dialog = signed_in_dialog(*laptop);
  WAIT_FOR(dialog->review() && dialog->review()->review()->sides().has_value(), 5000);
  // The first function brings up the question and returns it. The second says whether everything
  // still stands after an answer: no pass was asked for, and the review is still open.
  question_keys::answer_each_way(
      [&]() -> QMessageBox* {
        // No question can be brought up once the dialog or its review is gone. Null says so.
        if (!dialog || !dialog->review()) return nullptr;
        QApplication::setActiveWindow(dialog);
        QTest::keyClick(dialog, Qt::Key_Return);
        // Filled by the wait's own condition, so it holds the box found by the last check, and
        // stays null if none appeared within five seconds.
        QMessageBox* asked = nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return (asked = dialog->review()->confirmation()) != nullptr; }, 5000));
        return asked;
      },
      [&] { return laptop->cloud->passes().passes_asked() == 0 && dialog && dialog->isVisible(); });
}

// Connecting the device to another account mixes the two for good: no key answers yes.
TEST_F(AccountWindowsTest, TheSwitchOfAccountIsRefusedOnAnyKey) {
  auto laptop = device("laptop");
  auto* dialog = new ConnectDialogView(laptop->cloud, window.get());
  dialog->open();
  for (const auto keys : question_keys::every_way) {
    // Adds the keys' name to any failure inside the loop, which would otherwise not tell which way
    // of answering went wrong.
    SCOPED_TRACE(question_keys::named(keys));
    // Arranged before the question exists: `confirm_switch` returns the user's answer itself, so
    // there is no moment between its question and its return in which the test could press a key.
    question_keys::answer_next_question(keys);
    EXPECT_FALSE(dialog->flow()->confirm_switch("bob@example.org"));
  }
}

// The status line and the settings pane watch the same account, and each stage is checked on both:
// a change waiting, a pass asked for, a pass done, a pass the service refuses, and the sign-out.
TEST_F(AccountWindowsTest, TheSignsFollowAPassFromWaitingToDoneAndToFailed) {
  auto desk = device("desk");
  add_collection(*desk, "Books");
  sign_up(*desk);
  SyncStatusLine line(desk->cloud, [] {});
  // Created after the status line, so the state the line opened on is not among what is heard.
  testing::HeardEvents heard;
  AccountPane pane(desk->cloud);
  pane.show();
  // Marks something as changed without editing a collection. No pass is asked for, so the sign can
  // be seen waiting.
  desk->library->services().note_change();
  scheduler->run_until_idle();
  WAIT_FOR(line.status().sign == StatusSign::to_send, 5000);
  EXPECT_EQ(line.status().words, "Changes to send");
  EXPECT_EQ(pane.line().mark, SyncLine::Mark::to_send);
  // A screen reader hears the sign's words on its button and passes over the drawn mark.
  line.show();
  QAccessibleInterface* sign = QAccessible::queryAccessibleInterface(line.signed_line());
  EXPECT_EQ(sign->role(), QAccessible::Button);
  EXPECT_EQ(sign->text(QAccessible::Name), "Changes to send");
  auto* mark = line.signed_line()->findChild<StatusSignMark*>();
  ASSERT_TRUE(mark && mark->isVisible());
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(mark)->state().invisible);
  // The account's image room, with its refresh.
  desk->cloud->session().read_account();
  scheduler->run_until_idle();
  EXPECT_TRUE(pane.images_use()->isVisible());
  // Only the start is compared, as the room the account is given comes from the service. The
  // collection holds no images, so the use is 0 bytes.
  EXPECT_TRUE(pane.images_use()->text().startsWith("Images online: 0 bytes of "))
      << pane.images_use()->text().toStdString();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(pane.images_refresh())->text(QAccessible::Name),
            "Refresh the space used by images online");
  QTest::mouseClick(pane.images_refresh(), Qt::LeftButton);
  scheduler->run_until_idle();
  EXPECT_TRUE(pane.images_use()->isVisible());

  QTest::mouseClick(pane.main_button(), Qt::LeftButton);
  // Shown by the click alone, before any request has run.
  EXPECT_TRUE(pane.pass_shown());
  scheduler->run_until_idle();
  // "Looking for what's new…" stays its while on the account's clock.
  scheduler->advance(Milliseconds(SyncPasses::asked_milliseconds));
  // The account's clock moves only when the test advances it. Waiting in real time alone would
  // never bring this to an end.
  WAIT_FOR(!pane.pass_shown(), 5000);
  WAIT_FOR(line.status().sign == StatusSign::up_to_date, 5000);
  EXPECT_EQ(pane.line().mark, SyncLine::Mark::done);
  // The new state of the line was told to a screen reader as it came; the one it opened on was not.
  EXPECT_EQ(heard.announced(), std::vector<std::string>{line.status().words});
  // What follows the comma depends on when the pass ended, so only the start is compared.
  EXPECT_TRUE(pane.words()->text().startsWith("Up to date, "));

  // The pass's note goes after its seconds; then a pass the service refuses.
  scheduler->advance(Milliseconds(SyncReports::note_milliseconds));
  scheduler->run_until_idle();
  ASSERT_TRUE(service.fail_next(1, 503));
  // The one failure asked for is used up by this pass's first request. A 503 counts as the service
  // being out of reach, so both signs say the pass waits rather than that it failed.
  desk->cloud->passes().sync_now(true);
  scheduler->run_until_idle();
  WAIT_FOR(line.status().sign == StatusSign::offline, 5000);
  EXPECT_EQ(pane.line().mark, SyncLine::Mark::waiting);
  EXPECT_EQ(pane.words()->text(), "Waiting for a connection");

  // The sign's bubble explains it.
  line.signed_line()->open_bubble();
  ASSERT_TRUE(line.signed_line()->bubble());
  EXPECT_EQ(line.signed_line()->bubble()->words()->text().toStdString(), phrases::text("sync.signOffline"));
  line.signed_line()->bubble()->close();

  // Signing out shows the account section at once.
  desk->cloud->sign_out();
  // Checked without running the scheduler, so the pane must change on the sign-out itself and not
  // on an answer from the service.
  EXPECT_TRUE(pane.footer()->isVisible());
  EXPECT_EQ(pane.footer()->text().toStdString(), phrases::text("settings.signInHelp"));
}

TEST_F(AccountWindowsTest, ALockedKeyringIsSaidWithItsUnlockingAndTheSessionComesOnceUnlocked) {
  auto relaunched = relaunched_over_a_locked_keyring();
  ASSERT_TRUE(relaunched);
  AccountPane pane(relaunched->cloud);
  pane.show();
  EXPECT_EQ(pane.footer()->text().toStdString(), phrases::text("sync.keyringLocked"));
  ASSERT_TRUE(pane.unlock_button()->isVisible());
  EXPECT_EQ(pane.unlock_button()->text(), "Unlock the keyring…");
  // Its prompt is asked for once at a time; nobody answers it here.
  QTest::mouseClick(pane.unlock_button(), Qt::LeftButton);
  // Off while the request for the prompt is pending, so a second click cannot ask for another.
  EXPECT_FALSE(pane.unlock_button()->isEnabled());
  // With nobody to answer, the request ends without unlocking anything, and the button comes back
  // for another try.
  scheduler->run_until_idle();
  EXPECT_TRUE(pane.unlock_button()->isEnabled());
  EXPECT_TRUE(pane.unlock_button()->isVisible());

  // Unlocked outside the program, the keyring gives the session at its next read.
  ASSERT_TRUE(keyring.lock(false));
  // Nothing tells the program about an unlocking done elsewhere, so the clock is moved by exactly
  // the time between two reads of the keyring.
  scheduler->advance(AccountSession::keyring_retry);
  EXPECT_FALSE(pane.unlock_button()->isVisible());
  EXPECT_FALSE(pane.footer()->isVisible());
  EXPECT_TRUE(pane.words()->isVisible());
  EXPECT_EQ(relaunched->cloud->session().email(), "ann@example.org");
}

// The keyring's own prompt, shown by GCR's prompter on an X server of the test's own and answered as the user
// would. Its tests run in a process of their own: once a prompt was answered, libsecret keeps holding the
// process's connection to the session bus, which no later test's bus can then replace.
class KeyringPromptTest : public AccountWindowsTest {
 protected:
  // Does `action` while a person answers the prompt it brings, then runs what it started to its end.
  void answering_the_prompt(const std::function<void()>& action) {
    // Returns before the thread is started. From its start to `join()` nothing here may return
    // early, since destroying a `std::thread` that was not joined ends the process.
    ASSERT_TRUE(keyring.start_prompter()) << keyring.failure();
    bool answered = false;
    // The answer has a thread of its own because the action, or the scheduler's run after it, may
    // hold this one until the prompt is answered.
    std::thread person([&] { answered = keyring.answer_prompt(); });
    action();
    scheduler->run_until_idle();
    // The thread writes to the local `answered`, so it must have ended before that is read and
    // before this function returns.
    person.join();
    EXPECT_TRUE(answered);
  }
};

TEST_F(KeyringPromptTest, AnsweredItUnlocksTheKeyringForTheSessionKeptAndTheOneSignedIn) {
  auto relaunched = relaunched_over_a_locked_keyring();
  ASSERT_TRUE(relaunched);
  AccountPane pane(relaunched->cloud);
  pane.show();
  ASSERT_TRUE(pane.unlock_button()->isVisible());
  answering_the_prompt([&] { QTest::mouseClick(pane.unlock_button(), Qt::LeftButton); });
  EXPECT_FALSE(pane.unlock_button()->isVisible());
  EXPECT_EQ(relaunched->cloud->session().email(), "ann@example.org");
  // Unlocking does more than show the address: the account is followed again, as after a restore
  // that found the keyring open.
  EXPECT_TRUE(relaunched->cloud->passes().monitoring());

  // A sign-in over a locked keyring asks for the prompt and keeps its session once it is answered.
  relaunched->cloud->sign_out();
  // Runs what the sign-out started to its end before the keyring is locked again, so the two do
  // not mix.
  scheduler->run_until_idle();
  ASSERT_TRUE(keyring.lock(true));
  answering_the_prompt(
      [&] { relaunched->cloud->access().sign_in("ann@example.org", "tangerine tree", std::nullopt); });
  EXPECT_EQ(relaunched->cloud->access().sign_in_error(), std::nullopt);
  EXPECT_TRUE(relaunched->cloud->session().has_session());
  // Exactly one item: the new session was kept, and the session signed out of left none beside it.
  EXPECT_EQ(
      keyring.items(AccountSession::keychain_service, "session." + relaunched->library->device_id()).size(),
      1u);
}

TEST_F(AccountWindowsTest, ContactUsSaysWhenNoContactPageIsSetAndOtherwiseOpensIt) {
  auto desk = device("desk");
  add_collection(*desk, "Books");
  sign_up(*desk);
  AccountPane pane(desk->cloud);
  std::vector<std::string> opened;
  // Stands in for the browser: it records the address and reports it as opened, so nothing outside
  // the test is started.
  pane.open_url = [&](const QUrl& url) {
    opened.push_back(url.toString().toStdString());
    return true;
  };
  pane.show();
  // Reports a refused collection directly, without a pass, to bring the pane to the state whose
  // button is "Contact us…".
  desk->cloud->passes().report_trouble(SyncTrouble{SyncTrouble::Collection{"Books", "refused"}},
                                       std::nullopt);
  WAIT_FOR(pane.line().action == SyncLine::Action::contact, 5000);
  EXPECT_EQ(pane.main_button()->text().toStdString(), "Contact us…");
  QTest::mouseClick(pane.main_button(), Qt::LeftButton);
  // The box deletes itself once closed. The QPointer shows when that has happened.
  QPointer<QMessageBox> said = pane.findChild<QMessageBox*>("makerPageUnavailable");
  ASSERT_TRUE(said);
  EXPECT_EQ(said->text().toStdString(), "No contact page configured.");
  EXPECT_TRUE(opened.empty());
  said->close();
  // Waits until the box is gone and not merely hidden, or the later check that no such box exists
  // could find this one.
  WAIT_FOR(!said, 5000);

  // Answers 200 on the contact path alone and 404 elsewhere, so an address altered on its way
  // would show in the status.
  core_services::testing::TlsServer contact([](const core_services::testing::Received& request) {
    return core_services::testing::Reply{request.target == "/contact/" ? 200 : 404, {}, "Write to us"};
  });
  const std::string page = "https://127.0.0.1:" + std::to_string(contact.port()) + "/contact/";
  // Set while the pane is already open: the address is read at the click, not when the pane is
  // built.
  desk->defaults->set_text("contactURL", page);
  QTest::mouseClick(pane.main_button(), Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<std::string>{page});
  EXPECT_FALSE(pane.findChild<QMessageBox*>("makerPageUnavailable"));
  // The page was only recorded above, so the test fetches it itself, trusting the authority of the
  // test's own server.
  const auto answer =
      core_services::testing::TrustingTransport(contact.authority()).send({"GET", page, {}, "", 5});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

// Walks through the whole recovery: the address, a wrong code, the right one, a code that expires
// before the password is saved, and a fresh one. Focus is checked after each answer from the
// service, as the user should be able to go on typing without the mouse.
TEST_F(AccountWindowsTest, TheForgottenPasswordMovesTheFocusOnlyWhenAStepAsksForIt) {
  auto maker = device("maker");
  sign_up(*maker);
  auto desk = device("desk");
  auto* dialog = new ConnectDialogView(desk->cloud, window.get());
  dialog->open();
  dialog->activateWindow();
  WAIT_FOR(QApplication::activeWindow() == dialog, 5000);
  // The field that has, or will have once the dialog is active again, the keyboard.
  const auto focused = [dialog] { return dialog->focusWidget(); };
  QTest::mouseClick(dialog->link("settings.forgotPassword"), Qt::LeftButton);
  ASSERT_EQ(dialog->flow()->step(), ConnectFlow::Step::forgot_address);
  // The sentence shows the sample code as a badge held to "like", and reads it out as digits.
  auto* sentence = dialog->findChild<QLabel*>("codeSentence");
  ASSERT_TRUE(sentence);
  // The digits are in the accessible name only. In the text they are a picture, which a screen
  // reader could not read out.
  EXPECT_EQ(sentence->accessibleName(), "That of your account. We send a 6-digit code there, like 123456.");
  EXPECT_TRUE(sentence->text().contains(QString("like") + QChar(0x00A0) + "<img"))
      << sentence->text().left(80).toStdString();
  EXPECT_FALSE(sentence->text().contains("123456"));
  // RGB32 gives every pixel full alpha, as `QColor::rgb()` does, so the two can be compared as
  // plain numbers.
  const QImage seen = sentence->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb accent = QPalette().color(QPalette::Highlight).rgb();
  // Counts the pixels of exactly the highlight colour. Smoothed edges do not match it, so more
  // than 50 means a filled area was really drawn.
  int badge = 0;
  for (int y = 0; y < seen.height(); ++y)
    for (int x = 0; x < seen.width(); ++x) badge += seen.pixel(x, y) == accent;
  EXPECT_GT(badge, 50);
  // The leading space and the capitals must not matter: the code is looked up below under the
  // plain address in small letters.
  type(dialog->address_field(), " Ann@Example.org");
  QTest::keyClick(dialog->address_field(), Qt::Key_Return);
  scheduler->run_until_idle();
  // The code sent opens the code step on the code field.
  WAIT_FOR(dialog->flow()->step() == ConnectFlow::Step::forgot_code, 5000);
  WAIT_FOR(focused() == dialog->code_field(), 5000);
  const std::optional<std::string> code = service.last_code("ann@example.org");
  ASSERT_TRUE(code);

  // A refused code comes back empty, with its sentence, and keeps the focus.
  QTest::keyClicks(dialog->code_field(), q(*code == "000000" ? "111111" : "000000"));
  // The sixth digit sends the code without Return, and the field is off until the answer comes.
  EXPECT_FALSE(dialog->code_field()->isEnabled());
  scheduler->run_until_idle();
  WAIT_FOR(dialog->code_failure_line()->isVisible(), 5000);
  EXPECT_EQ(dialog->code_failure_line()->text(), "That code isn't right. Check it, or ask for another one.");
  // Emptied so that the next six digits fill the field again. Left in place, the wrong digits
  // would have to be deleted first.
  EXPECT_EQ(dialog->code_field()->text(), "");
  WAIT_FOR(focused() == dialog->code_field(), 5000);

  // The right one locks the code and moves on to the new password, which keeps the focus while the user
  // shows it with its eye button.
  QTest::keyClicks(dialog->code_field(), q(*code));
  scheduler->run_until_idle();
  WAIT_FOR(dialog->flow()->forgotten().code_verified(), 5000);
  // This same field is used to the end of the test, so its text also shows that the password
  // survives the code being refused.
  PasswordField* chosen = dialog->password_field();
  WAIT_FOR(focused() == chosen->field(), 5000);
  QTest::keyClicks(chosen->field(), "clementine grove");
  QTest::mouseClick(chosen->eye(), Qt::LeftButton);
  EXPECT_EQ(chosen->field()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(focused(), chosen->field());

  // Past its life the code is refused on saving: typed again, the password kept, the focus on the code.
  ASSERT_TRUE(service.advance(11 * 60));
  // The service's clock is apart from the scheduler's and was moved 660 of its seconds. The dialog
  // still holds the code as verified and learns otherwise only by trying to save.
  QTest::mouseClick(dialog->main_button(), Qt::LeftButton);
  scheduler->run_until_idle();
  WAIT_FOR(!dialog->flow()->forgotten().code_verified(), 5000);
  EXPECT_EQ(dialog->code_failure_line()->text(), "This code has expired: ask for another one.");
  EXPECT_EQ(chosen->field()->text(), "clementine grove");
  // The password is kept but cannot be edited until a new code is accepted.
  EXPECT_FALSE(chosen->isEnabled());
  WAIT_FOR(focused() == dialog->code_field(), 5000);

  // A code sent again brings the focus back from the link.
  QPushButton* resend = dialog->link("signup.resend");
  QTest::mouseClick(resend, Qt::LeftButton);
  // The click took the focus away from the code field. Checked before the scheduler runs, this
  // proves that the service's answer brings it back below.
  EXPECT_NE(focused(), dialog->code_field());
  scheduler->run_until_idle();
  WAIT_FOR(focused() == dialog->code_field(), 5000);
  // Asked for again because the service now holds a newer code than the one that expired.
  const std::optional<std::string> fresh = service.last_code("ann@example.org");
  ASSERT_TRUE(fresh);
  QTest::keyClicks(dialog->code_field(), q(*fresh));
  scheduler->run_until_idle();
  WAIT_FOR(focused() == chosen->field(), 5000);
  // The password was typed once, before the code expired. Return saves it with the fresh code, and
  // the device comes out signed in.
  QTest::keyClick(chosen->field(), Qt::Key_Return);
  scheduler->run_until_idle();
  WAIT_FOR(desk->cloud->session().has_session(), 5000);
  dialog->close();
}

TEST_F(AccountWindowsTest, TheAddressAndThePasswordChangeThroughTheirDialogs) {
  // Bob's account exists only so that his address is taken when Ann tries to change to it.
  auto other = device("other");
  std::optional<CloudError> failure;
  other->cloud->access().sign_up("bob@example.org", "tangerine tree", [&](auto error) { failure = error; });
  scheduler->run_until_idle();
  ASSERT_FALSE(failure);
  auto desk = device("desk"), laptop = device("laptop");
  sign_up(*desk);
  laptop->cloud->access().sign_in("ann@example.org", "tangerine tree", std::nullopt);
  scheduler->run_until_idle();
  ASSERT_TRUE(laptop->cloud->session().has_session());

  // An address that has an account of its own is refused with its sentence.
  auto* connect = new ConnectDialogView(desk->cloud, window.get());
  connect->open();
  QTest::mouseClick(connect->link("settings.changeAddressLink"), Qt::LeftButton);
  // The change of address opens inside the connect dialog, not as a window of its own, so it is
  // looked up among its children.
  auto* change = dynamic_cast<ChangeAddressView*>(connect->findChild<QWidget*>("changeAddress"));
  ASSERT_TRUE(change);
  type(change->address_field(), "bob@example.org");
  type(change->password_field()->field(), "tangerine tree");
  QTest::keyClick(change->password_field()->field(), Qt::Key_Return);
  scheduler->run_until_idle();
  WAIT_FOR(change->failure_line()->isVisible(), 5000);
  EXPECT_EQ(change->failure_line()->text(), "This address already has an account.");
  connect->close();

  // The password: Save waits for a current password and a new one that fits; the laptop stays connected.
  auto* dialog = new ChangePasswordView(part_of(desk->cloud, &CloudSync::session), window.get());
  dialog->open();
  // The new password goes in first, so the button being off can only be due to the missing current
  // one.
  type(dialog->chosen_field()->field(), "clementine grove");
  EXPECT_FALSE(dialog->main_button()->isEnabled());
  type(dialog->current_field()->field(), "tangerine tree");
  EXPECT_TRUE(dialog->main_button()->isEnabled());
  QTest::mouseClick(dialog->main_button(), Qt::LeftButton);
  scheduler->run_until_idle();
  WAIT_FOR(!dialog->isVisible(), 5000);
  EXPECT_EQ(desk->cloud->reports().note(), phrases::text("connect.passwordChanged"));
  // Makes the laptop use its session after the change. Without a request its session would look
  // alive even if the service had ended it.
  laptop->cloud->session().read_account();
  scheduler->run_until_idle();
  EXPECT_TRUE(laptop->cloud->session().has_session());
  // The tablet is Ann's third device beside the desk and the laptop, the last that the limit of
  // three lets in. The device used for Bob counts on his account.
  auto again = device("tablet");
  again->cloud->access().sign_in("ann@example.org", "clementine grove", std::nullopt);
  scheduler->run_until_idle();
  EXPECT_TRUE(again->cloud->session().has_session());
}

// The keys typed go where the keyboard is, as a user's do.
TEST_F(AccountWindowsTest, AWrongCodeForANewAddressKeepsTheKeyboardInTheCodeField) {
  auto desk = device("desk");
  sign_up(*desk);
  auto* connect = new ConnectDialogView(desk->cloud, window.get());
  connect->open();
  connect->activateWindow();
  WAIT_FOR(QApplication::activeWindow() == connect, 5000);
  QTest::mouseClick(connect->link("settings.changeAddressLink"), Qt::LeftButton);
  auto* change = dynamic_cast<ChangeAddressView*>(connect->findChild<QWidget*>("changeAddress"));
  ASSERT_TRUE(change);
  WAIT_FOR(change->password_field()->field()->isVisible(), 5000);
  // Looks up the focused widget at each call and names no field, so text typed while the focus is
  // in the wrong place lands there and the test fails.
  const auto keys = [connect](const QString& typed) { QTest::keyClicks(connect->focusWidget(), typed); };
  // No field is clicked or focused first: the dialog itself must have put the keyboard in the
  // address field.
  keys("ann.new@example.org");
  QTest::keyClick(connect->focusWidget(), Qt::Key_Tab);
  keys("tangerine tree");
  QTest::keyClick(connect->focusWidget(), Qt::Key_Return);
  scheduler->run_until_idle();
  WAIT_FOR(connect->focusWidget() == change->code_field(), 5000);
  const std::optional<std::string> code = service.last_code("ann.new@example.org");
  ASSERT_TRUE(code);

  // Always a wrong code of six digits: "000000", or "111111" in the case where the real code is
  // "000000".
  keys(q(*code == "000000" ? "111111" : "000000"));
  EXPECT_FALSE(change->code_field()->isEnabled());
  scheduler->run_until_idle();
  WAIT_FOR(change->failure_line()->isVisible(), 5000);
  EXPECT_EQ(change->failure_line()->text(), "That code isn't right. Check it, or ask for another one.");
  EXPECT_EQ(change->code_field()->text(), "");
  // Fatal, because the keys that follow go to whichever widget has the focus.
  ASSERT_EQ(connect->focusWidget(), change->code_field());
  // A space is no digit: it leaves the dialog open.
  QTest::keyClick(connect->focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(connect->isVisible());
  // Works only because the refused code was cleared. The six digits are sent as soon as the last
  // one is typed.
  keys(q(*code));
  scheduler->run_until_idle();
  WAIT_FOR(!connect->isVisible(), 5000);
  EXPECT_EQ(desk->cloud->session().email(), "ann.new@example.org");
}

// Tab goes from a password field to its eye, then to the next field; Space on the eye shows the password.
TEST_F(AccountWindowsTest, TabGoesFromAPasswordFieldToItsEyeThenTheNextField) {
  auto desk = device("desk");
  sign_up(*desk);
  auto* dialog = new ChangePasswordView(part_of(desk->cloud, &CloudSync::session), window.get());
  dialog->open();
  dialog->activateWindow();
  WAIT_FOR(QApplication::activeWindow() == dialog, 5000);
  // Sets a known starting point, so each Tab below is one step from there.
  dialog->current_field()->field()->setFocus();
  QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(dialog->focusWidget(), dialog->current_field()->eye());
  QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(dialog->focusWidget(), dialog->chosen_field()->field());
  // Two steps back from the new password pass over the eye and reach the current password, the
  // same way as forward.
  QTest::keyClick(dialog->focusWidget(), Qt::Key_Backtab);
  QTest::keyClick(dialog->focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(dialog->focusWidget(), dialog->current_field()->field());
  dialog->close();

  auto* connect = new ConnectDialogView(desk->cloud, window.get());
  connect->open();
  connect->activateWindow();
  WAIT_FOR(QApplication::activeWindow() == connect, 5000);
  connect->address_field()->setFocus();
  QTest::keyClick(connect->focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(connect->focusWidget(), connect->password_field()->field());
  QTest::keyClick(connect->focusWidget(), Qt::Key_Tab);
  // Fatal, since Space means something else elsewhere: in the password field it would be typed as
  // a character.
  ASSERT_EQ(connect->focusWidget(), connect->password_field()->eye());
  EXPECT_EQ(connect->password_field()->field()->echoMode(), QLineEdit::Password);
  QTest::keyClick(connect->focusWidget(), Qt::Key_Space);
  EXPECT_EQ(connect->password_field()->field()->echoMode(), QLineEdit::Normal);
  connect->close();
}

TEST_F(AccountWindowsTest, TheStatusLineShowsThePasswordChangesNoteUntilItsSecondsAreOver) {
  auto desk = device("desk");
  sign_up(*desk);
  SyncStatusLine line(desk->cloud, [] {});
  // Kept whole, sign and words, to show at the end that the note leaves nothing behind.
  const CompactStatus before = line.status();
  // The change touches the session's request and the reports' note alone: the line follows both.
  auto* dialog = new ChangePasswordView(part_of(desk->cloud, &CloudSync::session), window.get());
  dialog->open();
  type(dialog->current_field()->field(), "tangerine tree");
  type(dialog->chosen_field()->field(), "clementine grove");
  QTest::mouseClick(dialog->main_button(), Qt::LeftButton);
  scheduler->run_until_idle();
  WAIT_FOR(!dialog->isVisible(), 5000);
  EXPECT_EQ(line.status().words, phrases::text("connect.passwordChanged"));
  EXPECT_EQ(line.signed_line()->words()->text().toStdString(), phrases::text("connect.passwordChanged"));
  // The note ends on the virtual clock, so it stays for as long as the test does not advance it.
  scheduler->advance(Milliseconds(SyncReports::note_milliseconds));
  EXPECT_EQ(line.status(), before);
}

TEST_F(AccountWindowsTest, AWindowAppearingWhileAReviewWaitsShowsItsConnectDialog) {
  auto desk = device("desk");
  add_collection(*desk, "Books");
  // Signs up directly and not through the fixture's helper, which would end the very review this
  // test needs waiting.
  desk->cloud->access().sign_up("ann@example.org", "tangerine tree", [](auto) {});
  scheduler->run_until_idle();
  ASSERT_TRUE(desk->cloud->session().awaiting_review());
  // The window's library has a folder apart from the desk's. Only the account, through
  // `desk->cloud`, links the two.
  auto model =
      AppModel::make(std::make_shared<testing::TestLibrary>(root / "window"), scheduler->scheduling());
  // Declared after the device and the model, so it is destroyed before them, along with the
  // sheet's presenter it is parent to.
  QWidget collection_window;
  collection_window.resize(800, 600);
  // The pointer given to the presenter names the model's account part but shares ownership of the
  // whole model, so the part cannot be left without it.
  auto* presenter =
      new WindowAccountSheet(std::shared_ptr<WindowAccount>(model, &model->part<WindowAccount>()),
                             desk->cloud, desk->defaults, &collection_window);
  // A review already waits, but a window that is not shown must not bring up a dialog.
  EXPECT_EQ(presenter->sheet(), nullptr);
  collection_window.show();
  WAIT_FOR(presenter->sheet() && presenter->sheet()->isVisible(), 5000);
  auto* connect = dynamic_cast<ConnectDialogView*>(presenter->sheet());
  ASSERT_TRUE(connect);
  EXPECT_EQ(connect->flow()->step(), ConnectFlow::Step::review);
  // The window's model must agree with what is on screen. After Escape both are cleared, and
  // refusing the review has signed the desk out.
  EXPECT_EQ(model->part<WindowAccount>().dialog(), AccountDialog::connect);
  QTest::keyClick(connect, Qt::Key_Escape);
  WAIT_FOR(model->part<WindowAccount>().dialog() == std::nullopt, 5000);
  EXPECT_FALSE(desk->cloud->session().has_session());
}

// The settings window is as high as its Account tab: taller once signed up, as short again once signed out,
// with no change of tab between.
TEST_F(AccountWindowsTest, TheSettingsWindowFollowsItsAccountTab) {
  // The tab stays registered for the life of the process, longer than this test's device. A weak
  // pointer lets it reach the account without keeping it alive.
  static std::weak_ptr<CloudSync> shown_cloud;
  // A static's initializer runs once, so running this test again in the same process does not add
  // the tab a second time.
  static const bool added = [] {
    add_settings_tab("accountHeight", "Account", "person.crop.circle", [](const auto&) -> QWidget* {
      if (const auto cloud = shown_cloud.lock()) return new AccountPane(cloud);
      return new QWidget;
    });
    return true;
  }();
  ASSERT_TRUE(added);
  auto desk = device("desk");
  shown_cloud = desk->cloud;
  SettingsWindow settings(desk->defaults, std::make_shared<QtLanguages>([] {}));
  // The pages are built in the window's constructor, so the account is needed only until here.
  // Cleared, the tab gives any settings window built later an empty page.
  shown_cloud.reset();
  settings.show_tab("accountHeight");
  settings.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
  // Lets the pending layout work settle, as the height read next is what the last step is compared
  // with.
  QApplication::processEvents();
  const int signed_out = settings.height();
  // The page has exactly the height it asks for, by its width if it wraps and otherwise by its
  // size hint, and never less than its minimum. Equal minimum and maximum heights mean that the
  // user cannot stretch the window away from it.
  const auto fits = [&] {
    QWidget* page = settings.page();
    const int wanted =
        std::max(page->minimumHeight(),
                 page->hasHeightForWidth() ? page->heightForWidth(page->width()) : page->sizeHint().height());
    return page->height() == wanted && settings.minimumHeight() == settings.maximumHeight();
  };
  ASSERT_TRUE(fits());
  // A failed assertion in `sign_up` would leave only that helper, so it is passed on to end this
  // test too.
  ASSERT_NO_FATAL_FAILURE(sign_up(*desk));
  WAIT_FOR(settings.height() > signed_out && fits(), 5000);
  desk->cloud->sign_out();
  scheduler->run_until_idle();
  // The exact first height, so nothing of the taller layout may remain.
  WAIT_FOR(settings.height() == signed_out && fits(), 5000);
}

// The settings' account tab, and a collection window beside it, both following the laptop's account.
class ReviewDialogsTest : public AccountWindowsTest {
 protected:
  // The base must run first, as it readies the service that both devices need. The account then
  // holds Books and the laptop Stamps, so each sign-in on the laptop leads to a review.
  void SetUp() override {
    AccountWindowsTest::SetUp();
    desk = device("desk");
    laptop = device("laptop");
    books_on_the_account_stamps_here(*desk, *laptop);
    model = AppModel::make(std::make_shared<testing::TestLibrary>(root / "window"), scheduler->scheduling());
    pane = std::make_unique<AccountPane>(laptop->cloud);
    pane->show();
  }

  // Left to each test, because the moment matters: a window already open when the review comes
  // must behave otherwise than one that appears while it waits.
  void open_collection_window() {
    collection_window = std::make_unique<QWidget>();
    collection_window->resize(800, 600);
    // Owned by the collection window as its parent, so this pointer is valid only as long as that
    // window is.
    presenter = new WindowAccountSheet(std::shared_ptr<WindowAccount>(model, &model->part<WindowAccount>()),
                                       laptop->cloud, laptop->defaults, collection_window.get());
    collection_window->show();
  }
  // The widgets go before the base removes the folder, and while the laptop and the model they
  // follow still exist.
  void TearDown() override {
    pane.reset();
    collection_window.reset();
    AccountWindowsTest::TearDown();
  }

  // The review's Sync, then the question's.
  void sync_through(ConnectDialogView& dialog) {
    // There is no review before its step is reached, so it is checked for null before its sides
    // are read.
    WAIT_FOR(dialog.review() && dialog.review()->review()->sides().has_value(), 5000);
    QTest::mouseClick(dialog.main_button(), Qt::LeftButton);
    WAIT_FOR(dialog.review()->confirmation(), 5000);
    // Syncing cannot be undone, so the question marks it as the destructive answer, and it is
    // found by that role and not by its words.
    QPushButton* sync = question_keys::destructive_of(*dialog.review()->confirmation());
    ASSERT_TRUE(sync);
    QTest::mouseClick(sync, Qt::LeftButton);
    scheduler->run_until_idle();
  }

  std::unique_ptr<testing::CloudDevice> desk, laptop;
  std::shared_ptr<AppModel> model;
  std::unique_ptr<QWidget> collection_window;
  WindowAccountSheet* presenter = nullptr;
  std::unique_ptr<AccountPane> pane;
};

TEST_F(ReviewDialogsTest, SigningInFromTheSettingsShowsTheReviewThereAlone) {
  open_collection_window();
  QTest::mouseClick(pane->link(AccountDialog::connect), Qt::LeftButton);
  auto* dialog = dynamic_cast<ConnectDialogView*>(pane->sheet());
  ASSERT_TRUE(dialog);
  type(dialog->address_field(), "ann@example.org");
  type(dialog->password_field()->field(), "tangerine tree");
  QTest::keyClick(dialog->password_field()->field(), Qt::Key_Return);
  scheduler->run_until_idle();
  WAIT_FOR(dialog->flow()->step() == ConnectFlow::Step::review, 5000);
  // The collection window is open and follows the same account, yet it must not show the review a
  // second time.
  EXPECT_EQ(presenter->sheet(), nullptr);
  EXPECT_EQ(model->part<WindowAccount>().dialog(), std::nullopt);

  ASSERT_NO_FATAL_FAILURE(sync_through(*dialog));
  WAIT_FOR(!pane->sheet(), 5000);
  EXPECT_TRUE(laptop->cloud->session().has_session());
  EXPECT_GT(laptop->cloud->passes().passes_run(), 0);
  // Stamps, which the laptop had, and Books, which came from the account.
  EXPECT_EQ(laptop->library->collections.get().size(), 2u);
  EXPECT_EQ(presenter->sheet(), nullptr);
}

// The window shows the review waiting when it appears, and the settings' account dialog shows it too.
TEST_F(ReviewDialogsTest, AReviewAnsweredInOneDialogClosesTheOtherWithoutSigningOut) {
  // Signs in without a dialog, so the review waits with nothing on screen to show it.
  laptop->cloud->access().sign_in("ann@example.org", "tangerine tree", std::nullopt);
  scheduler->run_until_idle();
  ASSERT_TRUE(laptop->cloud->session().awaiting_review());
  open_collection_window();
  WAIT_FOR(presenter->sheet() && presenter->sheet()->isVisible(), 5000);
  auto* answered = dynamic_cast<ConnectDialogView*>(presenter->sheet());
  ASSERT_TRUE(answered);
  QTest::mouseClick(pane->link(AccountDialog::edit_account), Qt::LeftButton);
  // The other dialog's answer closes and deletes this one, and the QPointer turning null is how
  // the test sees it.
  const QPointer<ConnectDialogView> left = dynamic_cast<ConnectDialogView*>(pane->sheet());
  ASSERT_TRUE(left);
  scheduler->run_until_idle();
  WAIT_FOR(left->review() && left->review()->review()->sides().has_value(), 5000);

  // Only the window's dialog is answered. The one in the settings must close by itself, although
  // closing a review by hand signs the device out.
  ASSERT_NO_FATAL_FAILURE(sync_through(*answered));
  WAIT_FOR(!presenter->sheet(), 5000);
  WAIT_FOR(!left, 5000);
  EXPECT_FALSE(pane->sheet());
  // Gives a sign-out wrongly started by the closing dialog the time to happen before the session
  // is checked.
  scheduler->run_until_idle();
  EXPECT_TRUE(laptop->cloud->session().has_session());
  EXPECT_GT(laptop->cloud->passes().passes_run(), 0);
  EXPECT_EQ(laptop->library->collections.get().size(), 2u);
}

TEST(StatusSigns, CutOutsShowTheBackgroundAndHandsAreFilled) {
  QPainterPath tick = status_sign_path(StatusSign::up_to_date);
  // Each sign is probed with one point in its filled part and one in a cut-out, where the path
  // must not contain it and the background shows through.
  EXPECT_TRUE(tick.contains(QPointF(8, 1.5)));
  EXPECT_FALSE(tick.contains(QPointF(7, 10)));
  QPainterPath clock = status_sign_path(StatusSign::server_waits);
  EXPECT_TRUE(clock.contains(QPointF(8, 6)));
  EXPECT_FALSE(clock.contains(QPointF(5, 11)));
  // The same point that lies on a hand of the waiting server's clock is empty here, so the two
  // waiting signs cannot be taken for each other.
  EXPECT_FALSE(status_sign_path(StatusSign::item_waits).contains(QPointF(8, 6)));
  QPainterPath attention = status_sign_path(StatusSign::attention);
  EXPECT_TRUE(attention.contains(QPointF(4, 13)));
  EXPECT_FALSE(attention.contains(QPointF(8, 7)));
  EXPECT_FALSE(attention.contains(QPointF(8, 12.1)));
}

TEST(CodeBadge, TheDigitsAreDrawnInWhiteOnTheColourAtTheScreensScale) {
  // This test does not use the fixture, and drawing text needs the application's fonts, so it
  // starts the application itself.
  application();
  const QColor accent(0, 100, 200);
  const QImage badge = code_badge("123456", accent, QFont(), 2);
  ASSERT_FALSE(badge.isNull());
  EXPECT_EQ(badge.devicePixelRatio(), 2);
  // The image is made of device pixels: at scale 2 it is twice as wide as the size it takes up on
  // screen.
  EXPECT_EQ(badge.width(), qRound(badge.deviceIndependentSize().width() * 2));
  // The corner is transparent while the left edge at mid-height has the full colour, so the badge
  // is rounded.
  EXPECT_EQ(badge.pixelColor(0, 0).alpha(), 0);
  const int middle = badge.height() / 2;
  EXPECT_EQ(badge.pixelColor(4, middle), accent);
  int white = 0;
  // Counts pure white along the middle row, leaving out 14 pixels at each end. Smoothed edges of
  // the digits are not pure white and do not count.
  for (int x = 14; x < badge.width() - 14; ++x) white += badge.pixelColor(x, middle) == QColor(Qt::white);
  EXPECT_GT(white, 0);
}

TEST(ViewIcons, FramesAreHollowAndTheIconTakesTheTextsColour) {
  application();
  using icons::ViewIcon;
  // A position in the icon's own coordinates and whether its path must cover it. Filled and hollow
  // points of one icon stand side by side in the table, so a frame drawn solid fails on the hollow
  // ones.
  struct Point {
    ViewIcon icon;
    QPointF at;
    bool filled;
  };
  const Point points[] = {
      {ViewIcon::table, {2.5, 2.5}, true},     {ViewIcon::table, {10, 2.5}, true},
      {ViewIcon::table, {4.2, 2.5}, false},    {ViewIcon::thumbnails, {2.5, 3}, true},
      {ViewIcon::thumbnails, {5, 3}, false},   {ViewIcon::gallery, {5.5, 6.5}, true},
      {ViewIcon::gallery, {8.5, 6.5}, false},  {ViewIcon::gallery, {0.5, 6.5}, true},
      {ViewIcon::grouping, {3.5, 8}, true},    {ViewIcon::grouping, {8, 8}, false},
      {ViewIcon::grouping, {8, 2.5}, true},    {ViewIcon::statistics, {2.5, 8}, true},
      {ViewIcon::statistics, {4.5, 8}, false}, {ViewIcon::statistics, {8, 12.5}, true},
  };
  for (const Point& point : points)
    EXPECT_EQ(icons::view_icon_path(point.icon).contains(point.at), point.filled)
        << static_cast<int>(point.icon) << " at " << point.at.x() << "," << point.at.y();
  // The centre of pixel (2, 2) is (2.5, 2.5), a point the table above lists as filled. It must
  // have the palette's text colour, while a pixel inside a frame stays transparent.
  const QImage drawn = icons::view_icon(ViewIcon::table).pixmap(QSize(17, 13)).toImage();
  EXPECT_EQ(drawn.pixelColor(2, 2).rgb(), QApplication::palette().color(QPalette::WindowText).rgb());
  EXPECT_EQ(drawn.pixelColor(4, 7).alpha(), 0);
}

}  // namespace
}  // namespace quillex::app
