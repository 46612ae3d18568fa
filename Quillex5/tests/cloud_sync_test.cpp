// The account session and its actions against the local account service over HTTPS and a real keyring,
// on virtual time; the sentences of failed requests; the account and sync phrases.
#include "Quillex5/model/account/cloud_sync.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/account/service_clock.hpp"
#include "Quillex5/model/account/sync_status.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/tests/account_service_test.hpp"
#include "QuillexCore/testing/account_service_peer.hpp"
#include "QuillexCore/testing/secret_service.hpp"

namespace quillex::app {
namespace {

using core_services::MemoryPreferences;

// Runs the account code as a device would, with virtual time moved by hand. An action queues its
// work on the shared scheduler, so nothing is answered until a test runs that scheduler; the
// checks made before that run pin what is true at once, and those after it what the service and
// the keyring brought. The handles made by device() share one set of preferences and one keyring,
// which is how a second handle with the same id stands for a later launch. The plain tests further
// down need no service and cover sentences, clock correction, configuration and phrases.
class CloudSyncTest : public AccountServiceTest {
 protected:
  CloudSyncTest() : AccountServiceTest(1) {}

  // Runs an action to its end and gives what it answered.
  template <class Action>
  std::optional<CloudError> outcome(Action action) {
    // The outer optional says whether the callback came at all, the inner one whether it carried
    // an error. A single optional could not tell a success from an action that never answered.
    std::optional<std::optional<CloudError>> answered;
    // The callback writes into a local of this method, so an action passed here has to answer
    // before the scheduler goes idle and not keep the callback for later.
    action([&](std::optional<CloudError> error) { answered = std::move(error); });
    scheduler->run_until_idle();
    EXPECT_TRUE(answered.has_value());
    // An action that never answered also comes back as nullopt, which callers read as success; the
    // expectation above is what makes the test fail in that case.
    return answered.value_or(std::nullopt);
  }

  void sign_up(CloudSync& cloud, const std::string& email = "ann@example.org") {
    // Actions take their callback last, so a caller wraps the call in a lambda that receives it as
    // done; outcome() supplies it.
    const auto failure = outcome([&](auto done) { cloud.access().sign_up(email, "tangerine tree", done); });
    // A fatal assertion returns from this helper only. The calling test goes on, so its own checks
    // may fail too after a failed sign-up.
    ASSERT_FALSE(failure) << failure->detail();
  }
};

TEST_F(CloudSyncTest, SignUpKeepsTheSessionInTheKeyringUntilSignOut) {
  auto cloud = device("desk-1");
  sign_up(*cloud);
  // Idle means signed in with nothing running. No pass has been asked for yet, as the count below
  // shows, because the review is still pending.
  EXPECT_EQ(cloud->passes().state().status, SyncPasses::Status::idle);
  EXPECT_TRUE(cloud->session().awaiting_review());
  EXPECT_EQ(cloud->session().email(), "ann@example.org");
  EXPECT_EQ(cloud->session().device_limit(), 1);
  EXPECT_TRUE(cloud->session().app_account_token());
  EXPECT_EQ(defaults->text("cloudEmail.desk-1"), "ann@example.org");
  // The pending review is stored beside the address, not only held in memory, so a restart can't
  // skip it.
  EXPECT_EQ(defaults->boolean("cloudEmail.desk-1.review"), true);
  const auto items = keyring.items(AccountSession::keychain_service, "session.desk-1");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret.size(), 64u);
  EXPECT_EQ(cloud->passes().passes_asked(), 0);

  // A later launch finds the session once the keyring answered, and waits for the review before any pass.
  auto relaunched = device("desk-1");
  relaunched->restore();
  // Restoring only asks the keyring. Until the scheduler runs, the email is absent even though the
  // preferences already hold it, so code that reads the session right after restore() must check
  // keyring_answer() first.
  EXPECT_EQ(relaunched->session().keyring_answer(), AccountSession::KeyringAnswer::asked);
  EXPECT_FALSE(relaunched->session().email());
  scheduler->run_until_idle();
  EXPECT_EQ(relaunched->session().keyring_answer(), AccountSession::KeyringAnswer::answered);
  EXPECT_EQ(relaunched->passes().state().status, SyncPasses::Status::idle);
  EXPECT_EQ(relaunched->passes().passes_asked(), 0);
  // The review's answer goes to the preferences through this session, and that is what lets the
  // handle made further down, which never saw this call, ask for its first pass.
  relaunched->session().set_awaiting_review(false);
  device("desk-1")->restore();
  scheduler->run_until_idle();
  auto reviewed = device("desk-1");
  reviewed->restore();
  scheduler->run_until_idle();
  EXPECT_EQ(reviewed->passes().passes_asked(), 1);

  reviewed->sign_out();
  scheduler->run_until_idle();
  EXPECT_EQ(reviewed->passes().state().status, SyncPasses::Status::signed_out);
  EXPECT_TRUE(keyring.items(AccountSession::keychain_service, "session.desk-1").empty());
  EXPECT_EQ(defaults->text("cloudEmail.desk-1"), std::nullopt);
  // Signing out removes the stored address of the session but keeps the last one used, so that it
  // can be offered at the next sign-in.
  EXPECT_EQ(reviewed->session().last_address(), "ann@example.org");
  auto after = device("desk-1");
  after->restore();
  scheduler->run_until_idle();
  EXPECT_EQ(after->passes().state().status, SyncPasses::Status::signed_out);
}

TEST_F(CloudSyncTest, SignInTrimsTheAddressAndShowsEachRefusal) {
  sign_up(*device("desk-1"));
  // The same device id as the sign-up above. With a limit of one device, another id would be
  // refused for the limit before this test could reach a successful sign-in.
  auto cloud = device("desk-1");
  cloud->access().sign_in("  ANN@Example.org\n", "wrong password", std::nullopt);
  // The flag is up as soon as the call returns, before any scheduled work has run, and comes down
  // with the answer.
  EXPECT_TRUE(cloud->access().signing_in());
  scheduler->run_until_idle();
  EXPECT_FALSE(cloud->access().signing_in());
  EXPECT_EQ(cloud->access().sign_in_error(), "Incorrect email address or password.");

  // 429 is HTTP's status for too many requests. The failure is used up by one attempt, so the
  // identical sign-in that follows succeeds and also clears the error text.
  ASSERT_TRUE(service.fail_next(1, 429, 1));
  cloud->access().sign_in("  ANN@Example.org\n", "tangerine tree", std::nullopt);
  scheduler->run_until_idle();
  EXPECT_EQ(cloud->access().sign_in_error(), "Too many attempts: try again in a few minutes.");
  cloud->access().sign_in("  ANN@Example.org\n", "tangerine tree", std::nullopt);
  scheduler->run_until_idle();
  EXPECT_EQ(cloud->access().sign_in_error(), std::nullopt);
  EXPECT_EQ(cloud->passes().state().status, SyncPasses::Status::idle);
  // The address was typed with spaces, capitals and a line break; the session holds the trimmed,
  // lower-case form.
  EXPECT_EQ(cloud->session().email(), "ann@example.org");
}

TEST_F(CloudSyncTest, TheDeviceLimitOffersTheDevicesAndARemovedDeviceIsToldItsSessionEnded) {
  auto desk = device("desk-1");
  sign_up(*desk);
  auto laptop = device("laptop-2");
  laptop->access().sign_in("ann@example.org", "tangerine tree", std::nullopt);
  scheduler->run_until_idle();
  EXPECT_EQ(laptop->access().sign_in_error(),
            "This account already has all the devices its plan allows: remove one in “My Account”.");
  // The refusal carries the devices that fill the limit, so the user can choose one to remove
  // without being signed in. Here that is the single device that signed up.
  ASSERT_EQ(laptop->access().refused_devices().size(), 1u);
  EXPECT_EQ(laptop->access().refused_devices()[0].id, "desk-1");

  // The third argument names a device to give up in exchange for this one. With desk-1 released,
  // laptop-2 fits in the limit of one, and the list of refused devices is emptied.
  laptop->access().sign_in("ann@example.org", "tangerine tree", std::string("desk-1"));
  scheduler->run_until_idle();
  EXPECT_EQ(laptop->access().sign_in_error(), std::nullopt);
  EXPECT_TRUE(laptop->access().refused_devices().empty());

  // Being optional, this tells an empty list from no answer: the removed desk still gets its
  // callback, with no devices in it.
  std::optional<std::vector<AccountDevice>> listed;
  desk->session().load_devices([&](std::vector<AccountDevice> devices) { listed = std::move(devices); });
  scheduler->run_until_idle();
  EXPECT_EQ(listed, std::vector<AccountDevice>{});
  const auto refused = outcome(
      [&](auto done) { desk->session().change_password("tangerine tree", "clementine grove", done); });
  ASSERT_TRUE(refused);
  // The desk still tried with its old session, so the code is device_removed, not the
  // unauthenticated that an action gets when there is no session. Both codes lead to the same
  // sentence.
  EXPECT_EQ(refused->code, "device_removed");
  EXPECT_EQ(AccountSession::connect_failure_text(*refused),
            "The session on this computer has ended: sign in again.");

  laptop->session().load_devices([&](std::vector<AccountDevice> devices) { listed = std::move(devices); });
  scheduler->run_until_idle();
  // The list from the desk's call was empty, so a size of one proves that this second callback ran
  // and replaced it.
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].name, "Desk of Ann");
  EXPECT_EQ((*listed)[0].platform, "linux");
  laptop->session().remove_device("laptop-2");
  scheduler->run_until_idle();
  EXPECT_EQ(laptop->passes().passes_asked(), 1);
}

TEST_F(CloudSyncTest, AddressAndPasswordChangesLeaveANoteForSixSeconds) {
  auto cloud = device("desk-1");
  sign_up(*cloud);
  ASSERT_FALSE(outcome(
      [&](auto done) { cloud->session().request_address_code("new@example.org", "tangerine tree", done); }));
  const std::optional<std::string> code = service.last_code("new@example.org");
  ASSERT_TRUE(code);
  const auto wrong = outcome([&](auto done) {
    // The code is drawn by the service, so a fixed guess could happen to be right. If the real
    // code is 000000, the test sends 111111; for any other code it sends 000000.
    cloud->session().change_address("new@example.org", "000000" == *code ? "111111" : "000000", done);
  });
  ASSERT_TRUE(wrong);
  EXPECT_EQ(AccountSession::server_error_text(*wrong),
            "That code isn't right. Check it, or ask for another one.");
  EXPECT_EQ(cloud->session().email(), "ann@example.org");

  // The same code still works after one wrong try, so a mistyped code doesn't force the user to
  // ask for another.
  ASSERT_FALSE(outcome([&](auto done) { cloud->session().change_address("new@example.org", *code, done); }));
  EXPECT_EQ(cloud->session().email(), "new@example.org");
  // The address offered at the next sign-in follows the change too; otherwise the connect dialog
  // would propose the old one.
  EXPECT_EQ(defaults->text("cloudEmail.desk-1.last"), "new@example.org");
  EXPECT_EQ(cloud->reports().note(),
            "Your account now uses new@example.org. A message has gone to the old address to let it know.");
  // The second note is made to overlap the first. Counted from the first note, the second comes at
  // 3,000 ms, is still there at 8,999 and goes at 9,000. If the first note's timer were left
  // running, it would clear the second at 6,000.
  scheduler->advance(Milliseconds(3'000));
  ASSERT_FALSE(outcome(
      [&](auto done) { cloud->session().change_password("tangerine tree", "clementine grove", done); }));
  EXPECT_EQ(cloud->reports().note(),
            "Your new password is saved. An email confirms it; your devices stay connected.");
  scheduler->advance(Milliseconds(5'999));
  EXPECT_TRUE(cloud->reports().note());
  scheduler->advance(Milliseconds(1));
  EXPECT_EQ(cloud->reports().note(), std::nullopt);

  // The old password is refused from now on.
  auto laptop = device("laptop-2");
  // The account already has its one device, yet the refusal is about the password: the credentials
  // are judged before the device limit.
  laptop->access().sign_in("new@example.org", "tangerine tree", std::nullopt);
  scheduler->run_until_idle();
  EXPECT_EQ(laptop->access().sign_in_error(), "Incorrect email address or password.");
}

TEST_F(CloudSyncTest, AForgottenPasswordIsResetWithTheMailedCode) {
  sign_up(*device("desk-1"));
  auto cloud = device("desk-1");
  ASSERT_FALSE(outcome([&](auto done) { cloud->access().request_password_code("ann@example.org", done); }));
  const std::optional<std::string> code = service.last_code("ann@example.org");
  ASSERT_TRUE(code);
  // Verifying doesn't use the code up. The same code then serves for the refused weak password and
  // again for the accepted one.
  ASSERT_FALSE(
      outcome([&](auto done) { cloud->access().verify_password_code("ann@example.org", *code, done); }));
  // With nine characters, password1 meets the minimum length of eight, so it is refused for being
  // common and not for being short.
  const auto weak = outcome(
      [&](auto done) { cloud->access().reset_password("ann@example.org", *code, "password1", done); });
  ASSERT_TRUE(weak);
  EXPECT_EQ(AccountSession::server_error_text(*weak),
            "This password is too common: it would be guessed quickly. Choose another one.");
  ASSERT_FALSE(outcome([&](auto done) {
    cloud->access().reset_password("ann@example.org", *code, "clementine grove", done);
  }));
  // A successful reset also signs the device in, and like a sign-up it leaves the review pending.
  EXPECT_EQ(cloud->passes().state().status, SyncPasses::Status::idle);
  EXPECT_TRUE(cloud->session().awaiting_review());
}

TEST_F(CloudSyncTest, TheSessionIsWrittenToTheKeyringAndRemovedFromItInTheBackground) {
  auto cloud = device("desk-1");
  sign_up(*cloud);
  cloud->sign_out();
  scheduler->run_until_idle();
  // The keyring has to be empty at this point, or the item counted below could be the one left by
  // the sign-up and would prove nothing about the sign-in.
  ASSERT_TRUE(keyring.items(AccountSession::keychain_service, "session.desk-1").empty());

  // The token is in the keyring once the request's background turn ended, before the main thread keeps it.
  cloud->access().sign_in("ann@example.org", "tangerine tree", std::nullopt);
  // Only the background's turn runs here, which opens the gap between the token being stored and
  // the session being taken up. run_until_idle() would close that gap before it could be checked.
  scheduler->run_background();
  EXPECT_EQ(keyring.items(AccountSession::keychain_service, "session.desk-1").size(), 1u);
  EXPECT_FALSE(cloud->session().has_session());
  scheduler->run_until_idle();
  ASSERT_TRUE(cloud->session().has_session());

  // The sign-out ends the session at once; the item goes on the background's turn.
  cloud->sign_out();
  // The order is the reverse of a sign-in: memory first, keyring second. Between the two, an item
  // in the keyring doesn't mean that there is a session.
  EXPECT_FALSE(cloud->session().has_session());
  EXPECT_EQ(keyring.items(AccountSession::keychain_service, "session.desk-1").size(), 1u);
  scheduler->run_background();
  EXPECT_TRUE(keyring.items(AccountSession::keychain_service, "session.desk-1").empty());
}

// A sign-out asked while a sign-in's request runs comes last: the token that request brings is not written
// after the removal, and no session is kept without it.
TEST_F(CloudSyncTest, ASignOutAskedWhileASignInRunsIsNotUndoneByItsToken) {
  auto cloud = device("desk-1");
  sign_up(*cloud);
  cloud->sign_out();
  scheduler->run_until_idle();
  bool answered = false;
  // Nothing has run when the sign-out is asked, so both are pending together. The sign-in's
  // callback must still come, or whoever waits for it would wait forever; it simply ends with
  // neither a session nor an error.
  cloud->access().sign_in("ann@example.org", "tangerine tree", std::nullopt, [&] { answered = true; });
  cloud->sign_out();
  scheduler->run_until_idle();
  ASSERT_TRUE(answered);
  EXPECT_TRUE(keyring.items(AccountSession::keychain_service, "session.desk-1").empty());
  EXPECT_FALSE(cloud->session().has_session());
  EXPECT_EQ(cloud->access().sign_in_error(), std::nullopt);
}

TEST_F(CloudSyncTest, WithoutAServiceOrAKeyringNothingIsKept) {
  defaults->remove("cloudURL");
  auto cloud = device("desk-1");
  cloud->access().sign_in("ann@example.org", "tangerine tree", std::nullopt);
  scheduler->run_until_idle();
  EXPECT_EQ(cloud->access().sign_in_error(), "No account service configured.");
  // A plain http address counts as no service at all, so the request ends with no_service instead
  // of a network failure.
  defaults->set_text("cloudURL", "http://127.0.0.1:9/v1");
  EXPECT_EQ(outcome([&](auto done) { cloud->access().request_password_code("ann@example.org", done); })->code,
            "no_service");
  // The missing session is reported ahead of the missing service: the address is still the plain
  // http one here, yet the error is the 401.
  EXPECT_EQ(outcome([&](auto done) { cloud->session().change_password("a", "b", done); }),
            CloudError::of("unauthenticated", 401));

  defaults->set_text("cloudURL", service.base_url());
  keyring.freeze(true);
  const auto refused =
      outcome([&](auto done) { cloud->access().sign_up("ann@example.org", "tangerine tree", done); });
  // Thawed before the assertion, which leaves the test when it fails and would otherwise leave the
  // keyring frozen behind it.
  keyring.freeze(false);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, AccountSession::keyring_refused);
  EXPECT_EQ(AccountSession::server_error_text(*refused),
            "The session can't be saved in the keyring of this computer.");
  // A token that can't be stored makes the whole sign-up count as failed: no email, no review and
  // no session in memory that would be gone at the next launch.
  EXPECT_EQ(cloud->passes().state().status, SyncPasses::Status::signed_out);
  EXPECT_FALSE(cloud->session().awaiting_review());
  EXPECT_EQ(cloud->session().email(), std::nullopt);
}

TEST_F(CloudSyncTest, ALockedKeyringIsSaidLockedAndItsSessionTakenUpOnceUnlocked) {
  sign_up(*device("desk-1"));
  // Answers the review directly in the preferences. Left pending, it would hold back the pass
  // expected once the keyring is unlocked.
  defaults->set_boolean("cloudEmail.desk-1.review", false);
  // Kept to compare with the keyring after unlocking, which shows that the stored item was neither
  // rewritten nor replaced in between.
  const auto stored = keyring.items(AccountSession::keychain_service, "session.desk-1");
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_TRUE(keyring.lock(true));

  auto cloud = device("desk-1");
  cloud->restore();
  scheduler->run_until_idle();
  AccountSession& session = cloud->session();
  // Locked is an answer of its own. Taking it for an empty keyring would sign the user out and
  // drop the stored address, which the checks below rule out.
  EXPECT_EQ(session.keyring_answer(), AccountSession::KeyringAnswer::locked);
  EXPECT_FALSE(session.has_session());
  EXPECT_EQ(session.email(), std::nullopt);
  EXPECT_EQ(cloud->passes().state().status, SyncPasses::Status::signed_out);
  EXPECT_FALSE(cloud->passes().monitoring());
  EXPECT_EQ(sync_status::status_line(cloud->passes().status_inputs()), "The keyring is locked");
  EXPECT_EQ(session.signed_out_text(),
            "The keyring of this computer is locked, so Quillex is not connected to your account for now. "
            "Your session is kept: once the keyring is unlocked, Quillex connects again by itself.");
  // The connect dialog offers the address that the session was for.
  EXPECT_EQ(session.last_address(), "ann@example.org");
  // Nothing stored went: the address, the review's answer and the token wait for the keyring.
  EXPECT_EQ(defaults->text("cloudEmail.desk-1"), "ann@example.org");
  EXPECT_EQ(defaults->boolean("cloudEmail.desk-1.review"), false);
  // No reason for a sign-out is recorded, since the session hasn't ended and is only out of reach.
  EXPECT_EQ(defaults->text("cloudEmail.desk-1.reason"), std::nullopt);

  // Still locked, it is read again after each wait, and says so no more than once.
  int told = 0;
  // The counter is declared before the token, so it outlives the observer that writes to it.
  auto token = session.observe([&](SessionChanges) { ++told; });
  // Covers three waits. Observers were told of the lock before this one joined, and reading the
  // same state again must not notify them each time.
  scheduler->advance(AccountSession::keyring_retry * 3);
  EXPECT_EQ(session.keyring_answer(), AccountSession::KeyringAnswer::locked);
  EXPECT_EQ(told, 0);

  // Its prompt, which nobody can answer here, leaves it locked.
  session.unlock_keyring();
  EXPECT_TRUE(session.unlocking());
  scheduler->run_until_idle();
  EXPECT_FALSE(session.unlocking());
  EXPECT_EQ(session.keyring_answer(), AccountSession::KeyringAnswer::locked);

  // Unlocked outside the program, the session is taken up at the next read and syncs, without a restart.
  ASSERT_TRUE(keyring.lock(false));
  EXPECT_EQ(keyring.items(AccountSession::keychain_service, "session.desk-1"), stored);
  // One wait is enough, as the retry goes on by itself after the failed prompt; nobody calls
  // restore() again.
  scheduler->advance(AccountSession::keyring_retry);
  EXPECT_EQ(session.keyring_answer(), AccountSession::KeyringAnswer::answered);
  EXPECT_TRUE(session.has_session());
  EXPECT_EQ(session.email(), "ann@example.org");
  EXPECT_TRUE(cloud->passes().monitoring());
  // This counts passes that ran, not ones merely asked for, so taking up the session leads to a
  // real sync.
  EXPECT_EQ(cloud->passes().passes_run(), 1);

  // Signing in over a locked keyring whose prompt is not answered says that it is locked.
  cloud->sign_out();
  scheduler->run_until_idle();
  ASSERT_TRUE(keyring.lock(true));
  cloud->access().sign_in("ann@example.org", "tangerine tree", std::nullopt);
  scheduler->run_until_idle();
  // A locked keyring has its own sentence, which tells the user what to do, unlike the one for a
  // keyring that refuses to store.
  EXPECT_EQ(cloud->access().sign_in_error(),
            "The keyring of this computer is locked, so the session can't be kept in it. Unlock the keyring, "
            "then sign in again.");
  EXPECT_FALSE(cloud->session().has_session());
}

TEST(CloudSyncTexts, EachCodeGivesItsSentence) {
  phrases::use_locale({});
  // The last two rows pin the fallback: a code without a sentence of its own is quoted in a
  // general one. Codes are compared exactly, so RATE_LIMITED in capitals lands there as well.
  const std::vector<std::pair<std::string, std::string>> rows{
      {"credentials_invalid", "Incorrect email address or password."},
      {"email_taken", "This address already has an account."},
      {"password_invalid", "This password won't do: it must have 8 to 128 characters."},
      {"code_expired", "This code has expired: ask for another one."},
      {"code_attempts_exceeded", "Too many tries for this code: ask for another one."},
      {"unauthenticated", "The session on this computer has ended: sign in again."},
      {"device_removed", "The session on this computer has ended: sign in again."},
      {"journal_limit", "This account has reached the number of collections the server keeps."},
      {"batch_too_large", "a change is too large for the server."},
      {"account_exists", "the server refused (account_exists)."},
      {"RATE_LIMITED", "the server refused (RATE_LIMITED)."},
  };
  for (const auto& [code, text] : rows) {
    EXPECT_EQ(AccountSession::server_error_text(CloudError::of(code, 400)), text) << code;
    // For these codes both functions must agree. They part on network, checked next: a running
    // sync promises another attempt, while the connect dialog asks the user to try again.
    EXPECT_EQ(AccountSession::connect_failure_text(CloudError::of(code, 400)), text) << code;
  }
  EXPECT_EQ(AccountSession::server_error_text(CloudError::of("network", 0)),
            "the server isn't answering. Another attempt will follow.");
  EXPECT_EQ(AccountSession::connect_failure_text(CloudError::of("network", 0)),
            "Could not connect. Check your internet access, then try again.");
  phrases::use_locale({"fr", " ", "-"});
  EXPECT_EQ(AccountSession::server_error_text(CloudError::of("account_exists", 409)),
            "le serveur a refusé (account_exists).");
  // The locale is shared by the whole process, so it is put back for the tests that expect
  // English. The checks above are non-fatal, so this line is reached even when one fails.
  phrases::use_locale({});
}

TEST(CloudSyncTexts, RegistrationLanguageAndCauses) {
  // A device name is cut to 64 characters, so 70 become 64. An empty one is replaced, so the
  // service never gets a device without a name.
  EXPECT_EQ(AccountAccess::registration_of("d-1", std::string(70, 'n')).name, std::string(64, 'n'));
  EXPECT_EQ(AccountAccess::registration_of("d-1", "").name, "Linux");
  EXPECT_EQ(AccountAccess::registration_of("d-1", "").platform, "linux");
  phrases::use_locale({"fr", " ", "-"});
  EXPECT_EQ(AccountAccess::service_language(), "fr");
  phrases::use_locale({});
  EXPECT_EQ(AccountAccess::service_language(), "en");
  EXPECT_EQ(AccountSession::cause_of("ended"), AccountSession::SignOutCause::ended);
  // The match is exact, capitals included; an unknown word gives no cause instead of a default
  // one.
  EXPECT_EQ(AccountSession::cause_of("Ended"), std::nullopt);
}

TEST(ServiceClockTest, FollowsTheServiceBeyondTheToleranceOrOnceTheDeviceClockWasSet) {
  // The device's clock, set at will, and the time since the system started, which runs on in sleep.
  struct Set final : Clock {
    std::int64_t now() const override { return time; }
    std::int64_t time = 0;
  };
  const auto device = std::make_shared<Set>(), elapsed = std::make_shared<Set>();
  const std::int64_t service = 1'798'675'200'000;  // 2027-01-01T00:00:00Z
  ServiceClock clock(device, elapsed, 120'000);
  // Plays one request: the moment of asking, both clocks moved by the length of the trip, then the
  // service's date heard with both moments.
  const auto answer = [&](std::int64_t date, std::int64_t trip) {
    const ServiceClock::Moment asked = clock.moment();
    device->time += trip;
    elapsed->time += trip;
    clock.heard(date, asked, clock.moment());
  };
  // Moves both clocks together, as passing time does. Changing device->time alone stands for
  // someone setting the clock.
  const auto later = [&](std::int64_t by) {
    device->time += by;
    elapsed->time += by;
  };

  device->time = service - 3'600'000;
  EXPECT_EQ(clock.now(), service - 3'600'000);
  answer(service, 1'000);
  // The device is an hour behind, far beyond the tolerance of 120,000 ms, so the service's time
  // takes over. Its date is taken as of the asking, and the trip of 1,000 ms is added in full.
  EXPECT_EQ(clock.now(), service + 1'000);
  // A night's sleep moves both clocks on: still the service's time.
  later(8 * 3'600'000);
  EXPECT_EQ(clock.now(), service + 1'000 + 8 * 3'600'000);
  // Set right by the network's time, or a day back by hand: the service's time runs on all the same.
  for (const std::int64_t set : {service + 8 * 3'600'000 + 60'000, service + 7 * 3'600'000 - 86'400'000}) {
    device->time = set;
    EXPECT_EQ(clock.now(), service + 1'000 + 8 * 3'600'000) << set;
  }

  // Dates no clock can show, and an answer that took too long to tell, change nothing.
  const std::int64_t before = clock.now();
  // The first three rows have unusable dates; adding anything to the largest one would overflow.
  // The last has a trip of 121,000 ms, just over the 120,000 allowed.
  for (const auto& [date, trip] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {-1, 0}, {32'503'680'000'000, 0}, {std::numeric_limits<std::int64_t>::max(), 0}, {0, 121'000}}) {
    answer(date, trip);
    // A rejected answer leaves the earlier correction in force, so the time moves on by the trip
    // alone.
    EXPECT_EQ(clock.now(), before + trip) << date;
    // Both clocks go back by the trip, so that the next row starts from the same instant.
    elapsed->time -= trip;
    device->time -= trip;
  }
  // Within the tolerance of the service, the device's own clock, to the millisecond.
  device->time = service + 5 * 86'400'000 + 123;
  // The device is 100,123 ms ahead of this date, under the 120,000 tolerated, so the earlier
  // correction is dropped and the device's own time is returned, its 123 ms included.
  answer(service + 5 * 86'400'000 - 100'000, 0);
  EXPECT_EQ(clock.now(), service + 5 * 86'400'000 + 123);
}

TEST(CloudConfigTest, TheServiceIsTheSettingElseTheContractsHttpsServerButNeverItsPlaceholder) {
  using namespace cloud_config;
  // Entries with plain http or an unreadable address are passed over without failing the search.
  EXPECT_EQ(
      https_server_of_contract(
          R"({"servers":[{"url":"http://127.0.0.1:8080/v1"},{"url":"not an address"},{"url":"https://a.example/v1"}]})"),
      "https://a.example/v1");
  EXPECT_EQ(https_server_of_contract(R"({"servers":[{"url":"http://127.0.0.1:8080/v1"}]})"), std::nullopt);
  // The unknown key is ignored, so the contract may gain limits without breaking this reader. The
  // extra parentheses around the expected value keep the macro from splitting it at its commas.
  EXPECT_EQ(
      limits_of_contract(R"({"info":{"x-limits":{"codeDigits":6,"codeTtlMinutes":10,"passwordMinLength":8,)"
                         R"("passwordMaxLength":128,"syncStampMinutes":60,"clockSkewToleranceSeconds":120,)"
                         R"("other":1}}})"),
      (AccountLimits{6, 10, 8, 128, 60, 120}));
  // One missing limit rejects the whole block; a half-filled set with zeros in it would be worse
  // than none.
  EXPECT_EQ(limits_of_contract(R"({"info":{"x-limits":{"codeDigits":6}}})"), std::nullopt);
  EXPECT_EQ(account_limits(), (AccountLimits{6, 10, 8, 128, 60, 120}));

  MemoryPreferences defaults;
  EXPECT_EQ(service_address(defaults), std::nullopt);
  defaults.set_text(address_key, "https://127.0.0.1:8443/v1");
  EXPECT_EQ(service_address(defaults), "https://127.0.0.1:8443/v1");
  defaults.set_text(address_key, "http://127.0.0.1:8443/v1");
  // Plain http is refused even for the local machine, and the setting is not replaced by another
  // address.
  EXPECT_EQ(service_address(defaults), std::nullopt);
  defaults.set_text(authority_key, "/nonexistent/authority.pem");
  EXPECT_EQ(account_transport(defaults), nullptr);
}

TEST(AccountPhrases, ValuesLandInTheirPlaces) {
  phrases::use_locale({});
  // The total comes first and the position second, the reverse of their order in the sentence, so
  // swapped arguments would read as collection 5 of 2.
  EXPECT_EQ(phrases::sync_receiving_collection(5, "2"), "Receiving: collection 2 of 5");
  EXPECT_EQ(
      phrases::sync_images_full_alert(3),
      "Waiting images (3) stay on this computer, and your other devices do not receive them until there is "
      "room. Your text keeps syncing. To make room, empty the trash or remove images.");
  EXPECT_EQ(phrases::review_confirm_message("2", "1"),
            "Copied to your account: 2. Copied to this computer: 1.");
  // The number is grouped by the locale, 1200 becoming 1,200, while the text argument goes in as
  // it stands.
  EXPECT_EQ(phrases::devices_title(1200, "5"), "My devices: 1,200 of 5");
  EXPECT_EQ(phrases::sync_held("listMembers", 0), "cards in lists: 0");
  // A kind without a name of its own is counted as lines, so an unfamiliar kind still gives a
  // readable phrase.
  EXPECT_EQ(phrases::sync_held("tombstones", 1), "lines: 1");
  EXPECT_EQ(phrases::csv_preview_family(3, "Books"), "“Books”, cards: 3");
  phrases::use_locale({"fr", " ", "-"});
  // The same kind of count in French takes a space between the thousands and another before the
  // colon; the grouping comes from the locale, the colon from the phrase.
  EXPECT_EQ(phrases::sync_held("cards", 1200), "fiches : 1 200");
  phrases::use_locale({});
}

}  // namespace
}  // namespace quillex::app
