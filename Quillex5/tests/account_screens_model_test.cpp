// The account dialogs' steps and rules, the review's rows and the sync status rows, headless on virtual time
// against the local account service over HTTPS and a real keyring.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Quillex5/model/account/account_dialogs.hpp"
#include "Quillex5/model/account/account_forms.hpp"
#include "Quillex5/model/account/connect_flow.hpp"
#include "Quillex5/model/account/review_rows.hpp"
#include "Quillex5/model/account/sync_line.hpp"
#include "Quillex5/model/account/window_account.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/model/testing/cloud_device.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/tests/account_service_test.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "QuillexCore/testing/account_service_peer.hpp"
#include "QuillexCore/testing/secret_service.hpp"
#include "instant/instant.hpp"

namespace quillex::app {
namespace {

using Step = ConnectFlow::Step;

// Pins the text rules the account dialogs share, on plain strings with no service or scheduler:
// what is trimmed from typed text, what is counted and what is kept.
TEST(AccountForms, AddressesPasswordsAndCodesAsTyped) {
  // The check is a loose one: "a@." passes with something before a single @ and a dot after it,
  // while a missing name, a missing dot, a second @ or an inner space fails. Spaces and line
  // breaks around the address don't count.
  for (const auto& [typed, plausible] :
       std::vector<std::pair<std::string, bool>>{{"ann@example.org", true},
                                                 {"  Ann@Example.org\n", true},
                                                 {"a@.", true},
                                                 {"@example.org", false},
                                                 {"ann@example", false},
                                                 {"ann@@example.org", false},
                                                 {"an n@example.org", false},
                                                 {"", false}})
    EXPECT_EQ(account_forms::looks_like_address(typed), plausible) << typed;
  EXPECT_EQ(account_forms::clean_address("  ANN@Example.ORG \n"), "ann@example.org");
  // Trimming stops at the ends: the space between the two words belongs to the password.
  EXPECT_EQ(account_forms::clean_password("  tangerine tree \n"), "tangerine tree");
  // Both bounds are included: 8 and 128 characters pass, 7 and 129 fail.
  EXPECT_TRUE(account_forms::password_fits(" abcdefgh "));
  EXPECT_FALSE(account_forms::password_fits("abcdefg"));
  EXPECT_TRUE(account_forms::password_fits(std::string(128, 'x')));
  EXPECT_FALSE(account_forms::password_fits(std::string(129, 'x')));
  // Characters, not bytes: eight accented letters fit.
  EXPECT_TRUE(account_forms::password_fits("éééééééé"));
  // Separators are dropped first and the digits then cut to six: "12 34-56 78" holds eight digits,
  // of which 7 and 8 go.
  EXPECT_EQ(account_forms::code_kept("12 34-56 78"), "123456");
  EXPECT_EQ(account_forms::code_kept("12a"), "12");
  // Digits of another script stay as typed; they are neither dropped nor turned into 0 to 9.
  EXPECT_EQ(account_forms::code_kept("١٢٣"), "١٢٣");
  EXPECT_TRUE(account_forms::code_complete("123456"));
  EXPECT_EQ(account_forms::sample_code(), "123456");
}

// A row with neither a card count nor a date of change, for tests that look at outcomes; its
// detail text is therefore empty.
ReviewRow row(std::string id, std::string name, ReviewRow::Outcome outcome) {
  return ReviewRow{std::move(id), std::move(name), std::nullopt, std::nullopt, outcome};
}

// Builds a review from a device's and an account's collections, then follows the same rows into
// their order, their detail texts and the sentences that sum them up.
TEST(ReviewRows, OutcomesOrderAndTexts) {
  // Both locales are set first because the expected texts depend on them: English sentences, the
  // comma in 1,234 and the form of Dec 18, 2026.
  phrases::use_locale({});
  card_display::use_locale("en_US");
  using O = ReviewRow::Outcome;
  const auto entry = [](std::string id, std::string name, std::int64_t cards,
                        std::optional<std::string> trashed = std::nullopt) {
    Library::CollectionEntry made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.cards = cards;
    made.trashed_at = std::move(trashed);
    return made;
  };
  // One collection for each case: "a" is on the device alone, "b" on both sides, "c" and "d" in
  // the account's trash, "e" in the device's own trash. The list is out of name order on purpose
  // of the sorting check.
  const std::vector<Library::CollectionEntry> local = {
      entry("a", "Stamps 10", 1234), entry("b", "stamps 9", 2), entry("c", "Coins", 0),
      entry("d", "Books", 5), entry("e", "Old", 1, "2026-01-01T00:00:00.000Z")};
  // The fifth value puts a collection in the account's trash and the sixth says when it last
  // changed. "x" has a date that cannot be read, and "y" is known to the account's trash alone.
  const std::vector<AccountListing::Collection> account = {
      {"b", "stamps 9", {}, {}, {}, "2026-12-18T10:00:00.000Z"},
      {"c", "Coins", {}, {}, "2026-12-01T00:00:00.000Z", {}},
      {"d", "Books", {}, {}, "2026-12-01T00:00:00.000Z", {}},
      {"x", "Wines", {}, {}, {}, "not an instant"},
      {"y", "Trashed only there", {}, {}, "2026-12-01T00:00:00.000Z", {}}};
  // The set {"d"} names what was deleted for good. The callback gives the device's own time of
  // change, known here for "a" alone, which is where the date in that row's detail comes from.
  const ReviewSides sides = review_rows::build(local, account, {"d"}, [](const std::string& id) {
    return id == "a" ? std::optional<std::int64_t>(*instant::milliseconds("2026-12-18T12:00:00.000Z"))
                     : std::nullopt;
  });
  // Deletion wins over the trash; the account's trash gives no account row; a collection in this device's own
  // trash is absent; names in a file browser's order.
  std::vector<std::pair<std::string, O>> device;
  for (const auto& each : sides.device) device.emplace_back(each.id, each.outcome);
  // The names run Books, Coins, stamps 9, Stamps 10: case is ignored and 9 sorts before 10 as a
  // number. A plain comparison of characters would put "Stamps 10" before "stamps 9".
  EXPECT_EQ(device, (std::vector<std::pair<std::string, O>>{
                        {"d", O::erased}, {"c", O::to_trash}, {"b", O::already}, {"a", O::copied}}));
  std::vector<std::pair<std::string, O>> on_account;
  for (const auto& each : sides.account) on_account.emplace_back(each.id, each.outcome);
  EXPECT_EQ(on_account, (std::vector<std::pair<std::string, O>>{{"b", O::already}, {"x", O::copied}}));
  // A date that cannot be read costs "x" its date, not its row.
  EXPECT_EQ(sides.account[1].changed, std::nullopt);
  // device[3] is "a", with a count and a date joined by a dot; account[0] is "b", which has a date
  // alone and so shows no separator.
  EXPECT_EQ(review_rows::detail(sides.device[3]), "Cards: 1,234 · changed on Dec 18, 2026");
  EXPECT_EQ(review_rows::detail(sides.account[0]), "changed on Dec 18, 2026");
  EXPECT_EQ(review_rows::detail(row("z", "Z", O::copied)), "");

  // One collection present on both sides, "b", is enough for the sides to have something in
  // common.
  EXPECT_FALSE(review_rows::nothing_in_common(sides));
  // Rows that leave the device, "d" erased and "c" to the trash, select the text that speaks of
  // deletion; the pair of sides further down, which only copies, gets the plain one.
  EXPECT_EQ(review_rows::result_text(sides), phrases::text("review.resultDeleted"));
  // The counts come from the rows: "a" goes up, "x" comes down, and "c" and "d" together make the
  // 2 deleted. "b", already on both sides, is counted nowhere.
  EXPECT_EQ(
      review_rows::confirm_message(sides),
      "Copied to your account: 1. Copied to this computer: 1. Deleted from this computer: 2. This cannot be "
      "undone.");
  const ReviewSides apart{{row("a", "A", O::copied)}, {row("b", "B", O::copied)}};
  EXPECT_TRUE(review_rows::nothing_in_common(apart));
  EXPECT_EQ(review_rows::result_text(apart), phrases::text("review.result"));
  // With nothing to delete, that sentence is left out altogether instead of saying 0.
  EXPECT_EQ(review_rows::confirm_message(apart),
            "Copied to your account: 1. Copied to this computer: 1. This cannot be undone.");
  // An empty side is no sign of two unrelated sets: both sides need rows before they can have
  // nothing in common.
  EXPECT_FALSE(review_rows::nothing_in_common(ReviewSides{{row("a", "A", O::copied)}, {}}));
}

// Checks the two lines of a device's row, its last sync and the day it was added, against a fixed
// present.
TEST(ReviewRows, DeviceTexts) {
  phrases::use_locale({});
  card_display::use_locale("en_US");
  // The ages below are counted from this instant, 15:00: a pass at 14:55 is 5 minutes old and one
  // at 12:00 is 3 hours old.
  const std::int64_t now = *instant::milliseconds("2026-12-18T15:00:00.000Z");
  const AccountDevice desk{"desk", "Desk", "linux", "2026-03-01T10:00:00.000Z", "2026-12-18T12:00:00.000Z",
                           true};
  // This device's own pass, newer than the service's stamp, counts.
  EXPECT_EQ(review_rows::device_sync_text(desk, "2026-12-18T14:55:00.000Z", now), "Last sync: 5 minutes ago");
  // Same name and same day as the first device, eight hours later, so that the date alone would
  // not tell the two apart. The last value, false, marks it as another device than the one in use.
  AccountDevice laptop{"laptop", "Desk", "linux", "2026-03-01T18:00:00.000Z", "2026-12-18T14:40:00.000Z",
                       false};
  // This stamp is 20 minutes old, yet the text says less than an hour; the exact minutes above
  // came from the device's own pass.
  EXPECT_EQ(review_rows::device_sync_text(laptop, std::nullopt, now), "Last sync: less than an hour ago");
  laptop.last_sync_at = std::nullopt;
  // The pass given here is this computer's, so it must not count for another device: without a
  // stamp of its own, the laptop has not synced.
  EXPECT_EQ(review_rows::device_sync_text(laptop, "2026-12-18T14:55:00.000Z", now), "Not synced yet");
  laptop.last_sync_at = "2026-12-18T12:00:00.000Z";
  EXPECT_EQ(review_rows::device_sync_text(laptop, std::nullopt, now), "Last sync: 3 hours ago");
  // Two devices of one name added the same day show their time; otherwise the date alone.
  const std::vector<AccountDevice> both = {desk, laptop};
  // Looking for the date and a colon shows that a time was added without fixing how that time is
  // written.
  EXPECT_NE(review_rows::device_added_text(desk, both)->find("March 1, 2026"), std::string::npos);
  EXPECT_NE(review_rows::device_added_text(desk, both)->find(":"), std::string::npos);
  laptop.created_at = "2026-04-01T18:00:00.000Z";
  EXPECT_EQ(review_rows::device_added_text(desk, {desk, laptop}), "Added on March 1, 2026");
  // A date of arrival that cannot be read gives no text at all, so callers must expect an empty
  // optional.
  laptop.created_at = "yesterday";
  EXPECT_EQ(review_rows::device_added_text(laptop, {desk, laptop}), std::nullopt);
}

// Walks one progress value through its stages by changing the third item in place, and checks the
// item shown, its rank, the bar's ratio and the words.
TEST(SyncProgressTexts, CurrentPositionRatioAndWords) {
  phrases::use_locale({});
  using Stage = PassStage;
  SyncProgress progress;
  // "a" is finished, "b" has not begun and "c" is sending, 5 of 10. The two numbers after the
  // stage are cards and images, and the last value says whether the item is finished.
  progress.items = {{"a", "A", std::nullopt, 0, 0, true},
                    {"b", "B", std::nullopt, 0, 0, false},
                    {"c", "C", Stage{Stage::Sending{5, 10}}, 0, 0, false}};
  // The item with a stage is the current one, even though the unfinished "b" stands before it in
  // the list.
  EXPECT_EQ(sync_progress_text::current(progress)->id, "c");
  // One finished item and the one under way make 2; the place of "c" in the list, third, plays no
  // part.
  EXPECT_EQ(sync_progress_text::position(progress), 2);
  EXPECT_DOUBLE_EQ(*sync_progress_text::ratio(progress), 0.5);
  progress.items[2].stage = Stage{Stage::Sending{0, 10}};
  // With 0 of 10 sent there is no ratio, rather than a ratio of zero, although one item is already
  // finished. Code that draws it must handle the empty optional.
  EXPECT_EQ(sync_progress_text::ratio(progress), std::nullopt);
  progress.items[2].stage = Stage{Stage::CardsHere{}};
  // This stage carries no counts of its own and still yields a ratio, two thirds here, with one of
  // three items finished.
  EXPECT_DOUBLE_EQ(*sync_progress_text::ratio(progress), 2.0 / 3.0);
  progress.items[2].stage = Stage{Stage::ReceivingImages{0, 0}};
  // A total of 0 gives no fraction, which avoids a division by zero; the text still states the
  // counts.
  EXPECT_EQ(sync_progress_text::stage_fraction(progress.items[2]), std::nullopt);
  EXPECT_EQ(sync_progress_text::stage_text(progress.items[2]), "Images: 0 of 0");
  SyncProgress::Item received{"d", "D", std::nullopt, 12, 0, true};
  // The flag tells receiving from sending. A received item lists its cards, and its images once
  // there are some; a sent one says just "Sent", whatever its counts.
  EXPECT_EQ(sync_progress_text::done_text(received, true), "Cards: 12");
  received.images = 3;
  EXPECT_EQ(sync_progress_text::done_text(received, true), "Cards: 12, images: 3");
  EXPECT_EQ(sync_progress_text::done_text(received, false), "Sent");
  EXPECT_EQ(sync_progress_text::stage_text(progress.items[1]), "Waiting");
  for (auto& item : progress.items) item.finished = true;
  // When all are finished the rank stops at the number of items, 3 and not 4, and the current item
  // is a null pointer that callers must check.
  EXPECT_EQ(sync_progress_text::position(progress), 3);
  EXPECT_EQ(sync_progress_text::current(progress), nullptr);
}

// Gives the tests below dialogs over devices that share one service and one scheduler. Actions
// only start work; run_until_idle() carries it out, so a check placed before that call sees the
// state while a request is pending.
class AccountScreensTest : public AccountServiceTest {
 protected:
  // The service allows three devices to an account. The tests on a full account and on "3 of 3"
  // count on this number.
  AccountScreensTest() : AccountServiceTest(3) {}

  // A dialog over a device, with what closing it did.
  std::shared_ptr<ConnectFlow> dialog(const std::shared_ptr<CloudSync>& cloud) {
    // The way to close is set before appeared(), so a close is counted from the start. The closure
    // holds the fixture's address: a flow must not be dismissed after the test has ended.
    auto flow = ConnectFlow::make(cloud);
    flow->dismiss = [this] { ++closed; };
    flow->appeared();
    return flow;
  }

  // Signs up from a device called "maker", which takes one of the account's three places for the
  // rest of the test. A failed assertion here leaves this helper alone; the calling test goes on.
  void make_account(const std::string& email = "ann@example.org") {
    auto flow = dialog(device("maker"));
    flow->go(Step::sign_up);
    flow->set_address(email);
    flow->set_password("tangerine tree");
    flow->create_account();
    scheduler->run_until_idle();
    ASSERT_EQ(flow->step(), Step::review) << flow->failure().value_or("");
  }

  // Shared by the dialogs and forms of one test, so its expected values add up; each test starts
  // with a new fixture and zero.
  int closed = 0;
};

// Follows a new account from the typed address to the last step, then tries the same address from
// a second device.
TEST_F(AccountScreensTest, SignUpGoesThroughTheReviewToTheAccountReady) {
  auto cloud = device("desk");
  auto flow = dialog(cloud);
  EXPECT_EQ(flow->step(), Step::sign_in);
  EXPECT_EQ(flow->sign_in_title(), "Sign in to your account");
  flow->go(Step::sign_up);
  flow->set_address("  Ann@Example.org ");
  // Nine characters are typed but seven remain once trimmed, one short of the least allowed: the
  // rule looks at the cleaned password.
  flow->set_password(" 1234567 ");
  EXPECT_FALSE(flow->can_create());
  flow->set_password(" tangerine tree ");
  ASSERT_TRUE(flow->can_create());
  flow->create_account();
  // Checked before the scheduler runs, while the request is pending; being busy also turns
  // can_create() off, which keeps a second press from sending again.
  EXPECT_TRUE(flow->busy());
  EXPECT_FALSE(flow->can_create());
  scheduler->run_until_idle();
  EXPECT_FALSE(flow->busy());
  EXPECT_EQ(cloud->session().email(), "ann@example.org");
  ASSERT_EQ(flow->step(), Step::review);
  flow->review_finished();
  EXPECT_EQ(flow->step(), Step::ready);
  EXPECT_EQ(flow->ready_address(), "Its address: ann@example.org.");
  // Reaching the last step does not close the dialog.
  EXPECT_EQ(closed, 0);

  // The same address again: the sign-in step says so and keeps what was typed.
  auto again = dialog(device("laptop"));
  again->go(Step::sign_up);
  again->set_address("ann@example.org");
  again->set_password("another password");
  again->create_account();
  scheduler->run_until_idle();
  EXPECT_EQ(again->step(), Step::sign_in);
  // The known address is explained by the step's lead, not reported as a failure.
  EXPECT_EQ(again->failure(), std::nullopt);
  EXPECT_EQ(again->password(), "another password");
  EXPECT_EQ(again->sign_in_lead(), "The address ann@example.org already has an account: type its password.");
}

// Takes one account through a wrong password, a change of account, a cancelled review and a fourth
// device, in that order: each device registered along the way uses up a place that the last part
// relies on.
TEST_F(AccountScreensTest, SignInRefusalsAFullAccountAndTheReviewsCancel) {
  make_account();
  auto cloud = device("desk");
  auto flow = dialog(cloud);
  flow->set_address(" ann@example.org");
  // Spaces alone are an empty password once trimmed.
  flow->set_password("   ");
  EXPECT_FALSE(flow->can_sign_in());
  flow->set_password("wrong password");
  flow->submit_sign_in();
  scheduler->run_until_idle();
  EXPECT_EQ(flow->step(), Step::sign_in);
  EXPECT_EQ(flow->failure(), "Incorrect email address or password.");
  EXPECT_EQ(flow->password(), "wrong password");

  // Another account while this device holds collections asks first; declining sends nothing.
  defaults->set_text("cloudEmail.desk.last", "bob@example.org");
  // The question below has two grounds: another address was the last one used on this device, and
  // the device holds collections.
  cloud->set_library_collections([] { return true; });
  EXPECT_EQ(flow->sign_in_lead(), "The collections on this computer will be added to your account.");
  std::vector<std::string> asked;
  flow->confirm_switch = [&](const std::string& address) {
    asked.push_back(address);
    return false;
  };
  flow->set_password("tangerine tree");
  flow->submit_sign_in();
  // The scheduler has not run since the submission, so the flow ended at the refusal itself, with
  // no request pending.
  EXPECT_FALSE(flow->busy());
  EXPECT_EQ(asked, std::vector<std::string>{"ann@example.org"});
  flow->confirm_switch = [](const std::string&) { return true; };
  flow->submit_sign_in();
  scheduler->run_until_idle();
  ASSERT_EQ(flow->step(), Step::review);
  flow->review_cancelled();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(cloud->session().has_session());
  // No sync was asked for between signing in and cancelling the review, so the device's
  // collections stayed where they were.
  EXPECT_EQ(cloud->passes().passes_asked(), 0);

  // Three devices are the limit (the maker's, this one's, still registered, and the laptop's): a fourth is
  // offered the account's devices, and replacing one signs it in.
  auto first = dialog(device("laptop"));
  first->set_address("ann@example.org");
  first->set_password("tangerine tree");
  first->submit_sign_in();
  scheduler->run_until_idle();
  ASSERT_EQ(first->step(), Step::review);
  auto third = dialog(device("tablet"));
  third->set_address("ann@example.org");
  third->set_password("tangerine tree");
  third->submit_sign_in();
  scheduler->run_until_idle();
  ASSERT_EQ(third->step(), Step::full);
  ASSERT_EQ(third->cloud()->access().refused_devices().size(), 3u);
  // The argument is the id of the device to replace. The address and password typed before the
  // refusal are still in the flow and need no second typing.
  third->sign_in("laptop");
  scheduler->run_until_idle();
  EXPECT_EQ(third->step(), Step::review);
  EXPECT_TRUE(third->cloud()->session().has_session());
}

// Goes through a wrong code, an expired one and a fresh one on a single dialog, so each failure
// must leave the step usable for the next try.
TEST_F(AccountScreensTest, AForgottenPasswordChecksTheMailedCodeAsSoonAsItIsComplete) {
  make_account();
  auto cloud = device("desk");
  auto flow = dialog(cloud);
  flow->go(Step::forgot_address);
  flow->set_address("ann@example");
  EXPECT_FALSE(flow->forgotten().can_send_code());
  flow->set_address(" ANN@example.org ");
  flow->forgotten().send_code();
  scheduler->run_until_idle();
  ASSERT_EQ(flow->step(), Step::forgot_code);
  // The sentence says "If", so it does not reveal whether the address has an account.
  EXPECT_NE(flow->forgotten().code_sent("123456").find(
                "If ann@example.org has an account, a 6-digit code, like 123456"),
            std::string::npos);
  // The service of the test hands over the code that would have been mailed.
  const std::optional<std::string> code = service.last_code("ann@example.org");
  ASSERT_TRUE(code);

  // A wrong code is emptied with its sentence; typing clears the sentence.
  const std::string wrong = *code == "000000" ? "111111" : "000000";
  // Five digits start nothing; the sixth starts the check by itself, with no button to press.
  flow->forgotten().set_code(wrong.substr(0, 5));
  EXPECT_FALSE(flow->forgotten().checking_code());
  flow->forgotten().set_code(wrong);
  EXPECT_TRUE(flow->forgotten().checking_code());
  scheduler->run_until_idle();
  EXPECT_EQ(flow->forgotten().code(), "");
  EXPECT_EQ(flow->forgotten().code_failure(), "That code isn't right. Check it, or ask for another one.");
  flow->forgotten().set_code("1");
  EXPECT_EQ(flow->forgotten().code_failure(), std::nullopt);

  // Past its life the code has expired.
  ASSERT_TRUE(service.advance(11 * 60));
  // The code is the right one, but the service's clock is now 11 minutes ahead; the refusal has
  // its own sentence, apart from the one for a wrong code.
  flow->forgotten().set_code(*code);
  scheduler->run_until_idle();
  EXPECT_EQ(flow->forgotten().code_failure(), "This code has expired: ask for another one.");
  EXPECT_FALSE(flow->forgotten().code_verified());

  flow->forgotten().resend_code();
  scheduler->run_until_idle();
  const std::optional<std::string> fresh = service.last_code("ann@example.org");
  ASSERT_TRUE(fresh);
  flow->forgotten().set_code(*fresh);
  scheduler->run_until_idle();
  ASSERT_TRUE(flow->forgotten().code_verified());
  EXPECT_EQ(flow->forgotten().focus(), ForgottenPassword::Focus::new_password);
  flow->set_password("short");
  EXPECT_FALSE(flow->forgotten().can_save_new_password());
  flow->set_password(" clementine grove ");
  // Saving the new password also signs the device in, so the flow goes straight to the review.
  flow->forgotten().save_new_password();
  scheduler->run_until_idle();
  EXPECT_EQ(flow->step(), Step::review);
  EXPECT_TRUE(cloud->session().has_session());
  EXPECT_EQ(flow->failure(), std::nullopt);
}

// Changes the address, then the password, then removes a device, all on one session: each part
// signs in or checks with what the part before it left.
TEST_F(AccountScreensTest, AddressPasswordAndDevicesDialogs) {
  make_account();
  auto desk = device("desk");
  auto flow = dialog(desk);
  flow->set_address("ann@example.org");
  flow->set_password("tangerine tree");
  flow->submit_sign_in();
  scheduler->run_until_idle();
  ASSERT_TRUE(desk->session().has_session());

  // The account's own address, typed otherwise, is refused before anything is sent.
  auto address = std::make_shared<ChangeAddressForm>(part_of(desk, &CloudSync::session));
  address->dismiss = [this] { ++closed; };
  address->set_address("  ANN@example.org ");
  address->set_password("tangerine tree");
  address->send_code();
  // Not busy without a run of the scheduler means the refusal was decided on the spot, after the
  // typed address had been trimmed and put in lower case.
  EXPECT_FALSE(address->busy());
  EXPECT_EQ(address->failure(), "This is already the address of your account.");
  address->set_address("ann.new@example.org");
  address->set_password("not it at all");
  address->send_code();
  scheduler->run_until_idle();
  EXPECT_EQ(address->failure(), "This is not your password.");
  EXPECT_FALSE(address->code_sent());
  address->set_password(" tangerine tree ");
  address->send_code();
  scheduler->run_until_idle();
  ASSERT_TRUE(address->code_sent());
  EXPECT_EQ(
      address->help(),
      "We sent a code to ann.new@example.org. It stays valid for 10 minutes. Nothing received? Look in your "
      "junk mail.");
  const std::optional<std::string> code = service.last_code("ann.new@example.org");
  ASSERT_TRUE(code);
  // As with a forgotten password, the complete code is checked at once; here success also closes
  // the form.
  address->set_code(*code);
  scheduler->run_until_idle();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(desk->session().email(), "ann.new@example.org");

  // The password: the wrong current one is told; the other device stays signed in after the change.
  auto laptop = device("laptop");
  auto other = dialog(laptop);
  other->set_address("ann.new@example.org");
  other->set_password("tangerine tree");
  other->submit_sign_in();
  scheduler->run_until_idle();
  ASSERT_TRUE(laptop->session().has_session());
  auto password = std::make_shared<ChangePasswordForm>(part_of(desk, &CloudSync::session));
  password->dismiss = [this] { ++closed; };
  password->set_current("   ");
  password->set_chosen("clementine grove");
  EXPECT_FALSE(password->can_save());
  password->set_current("wrong one");
  password->save();
  scheduler->run_until_idle();
  EXPECT_EQ(password->failure(), "This is not your password.");
  password->set_current(" tangerine tree ");
  password->save();
  scheduler->run_until_idle();
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(desk->reports().note(), phrases::text("connect.passwordChanged"));
  auto devices = std::make_shared<DevicesList>(part_of(desk, &CloudSync::session));
  devices->load();
  scheduler->run_until_idle();
  // The maker, the desk and the laptop: the account is full, and changing the password has removed
  // none of them.
  ASSERT_EQ(devices->devices().size(), 3u);
  EXPECT_EQ(devices->title(), "My devices: 3 of 3");

  // Removing the laptop: the list is read again, and the laptop's session has ended.
  devices->remove("laptop");
  scheduler->run_until_idle();
  ASSERT_EQ(devices->devices().size(), 2u);
  EXPECT_EQ(std::count_if(devices->devices().begin(), devices->devices().end(),
                          [](const AccountDevice& each) { return each.id == "laptop"; }),
            0);
  // The laptop learns that it was removed when it next asks the service; after that, its own list
  // of devices comes back empty.
  laptop->session().read_account();
  scheduler->run_until_idle();
  auto listed = std::make_shared<DevicesList>(part_of(laptop, &CloudSync::session));
  listed->load();
  scheduler->run_until_idle();
  EXPECT_TRUE(listed->devices().empty());
}

// Follows the long sync line and the compact status from signed out to synced, refused and stale,
// reading both anew from the same device after each change.
TEST_F(AccountScreensTest, TheSyncLineAndTheCompactStatusFollowTheAccount) {
  const auto root =
      std::filesystem::temp_directory_path() / ("quillex-sync-line-" + std::to_string(::getpid()));
  // Clears what an earlier run under the same process id may have left, which would change the
  // starting state.
  std::filesystem::remove_all(root);
  testing::CloudDevice desk(root, service.base_url(), service.authority_file().string(), scheduler);
  const std::shared_ptr<CloudSync>& cloud = desk.cloud;
  EXPECT_EQ(CompactStatus::of(*cloud).kind, CompactStatus::Kind::nothing);
  make_account();
  auto flow = dialog(cloud);
  flow->set_address("ann@example.org");
  flow->set_password("tangerine tree");
  flow->submit_sign_in();
  scheduler->run_until_idle();
  // Ends the wait for the review directly on the session, without going through the dialog's last
  // steps.
  cloud->session().set_awaiting_review(false);

  SyncLine line = SyncLine::of(*cloud, false);
  EXPECT_EQ(line.mark, SyncLine::Mark::none);
  EXPECT_EQ(line.words, phrases::text("settings.syncNever"));
  EXPECT_FALSE(line.disabled);
  // The second argument says that a check for news is under way: it replaces the words and
  // disables the line.
  EXPECT_EQ(SyncLine::of(*cloud, true).words, "Looking for what's new…");
  EXPECT_TRUE(SyncLine::of(*cloud, true).disabled);

  // A pass the service refuses: waiting, then a stale line once the trouble is days old.
  ASSERT_TRUE(service.fail_next(1, 503));
  cloud->passes().sync_now(true);
  scheduler->run_until_idle();
  line = SyncLine::of(*cloud, false);
  EXPECT_EQ(line.mark, SyncLine::Mark::waiting);
  EXPECT_EQ(line.words, "Waiting for a connection");
  EXPECT_EQ(CompactStatus::of(*cloud).sign, StatusSign::offline);
  // Moves the start of the trouble back instead of the clock forward: 86,400,000 ms is one day, so
  // the line must read 3 days.
  cloud->passes().set_trouble_since(instant::text(scheduler->now() - 3 * 86'400'000LL));
  line = SyncLine::of(*cloud, false);
  EXPECT_EQ(line.mark, SyncLine::Mark::warning);
  EXPECT_EQ(line.words, phrases::filled("sync.staleDays", {{"days", "3"}}));
  EXPECT_TRUE(line.detail);
  const CompactStatus stale = CompactStatus::of(*cloud);
  EXPECT_EQ(stale.sign, StatusSign::attention);
  EXPECT_TRUE(stale.account);

  // A note wins over a problem.
  cloud->reports().show("Done for now");
  EXPECT_EQ(CompactStatus::of(*cloud).words, "Done for now");
  EXPECT_EQ(CompactStatus::of(*cloud).sign, StatusSign::up_to_date);
  std::filesystem::remove_all(root);
}

// Sets several windows on one session and checks which of them react when a review starts, and
// what the account button does before and after signing in.
TEST_F(AccountScreensTest, AWindowOpensTheConnectDialogForAReviewAndItsAccountButtonFollowsTheSession) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("quillex-window-account-" + std::to_string(::getpid()));
  const auto window = [&] {
    return AppModel::make(std::make_shared<testing::TestLibrary>(folder), scheduler->scheduling());
  };
  auto cloud = device("desk");
  auto first = window(), second = window();
  WindowAccount& account = first->part<WindowAccount>();
  // Collects the notices of the first window, so that a change can be told from a repeat of the
  // same value.
  testing::Told<WindowAccountChange> told(account);
  account.follow(part_of(cloud, &CloudSync::session), defaults);
  second->part<WindowAccount>().follow(part_of(cloud, &CloudSync::session), defaults);
  second->part<WindowAccount>().set_dialog(AccountDialog::devices);

  // Signed out, the account button shows the connect dialog and writes nothing; the same value tells nobody.
  int settings_opened = 0;
  const auto open_settings = [&] { ++settings_opened; };
  account.appeared();
  EXPECT_EQ(account.dialog(), std::nullopt);
  account.open_account(open_settings);
  EXPECT_EQ(account.dialog(), AccountDialog::connect);
  account.set_dialog(AccountDialog::connect);
  // Opening the dialog gave the one notice; setting it to connect again gave none. Closing it then
  // makes two.
  EXPECT_EQ(told.notices.size(), 1u);
  account.set_dialog(std::nullopt);
  EXPECT_EQ(told.notices.size(), 2u);
  EXPECT_EQ(settings_opened, 0);
  EXPECT_EQ(defaults->text(WindowAccount::settings_tab_key), std::nullopt);

  // A review that starts opens the connect dialog in a window that shows none, and leaves another dialog be.
  std::optional<CloudError> failure;
  // Signs up on the session's own access, with no dialog involved, so a dialog that opens does so
  // because the review started. The callback writes to a local variable and must run before the
  // test ends.
  cloud->access().sign_up("ann@example.org", "tangerine tree", [&](auto error) { failure = error; });
  scheduler->run_until_idle();
  ASSERT_FALSE(failure) << failure->detail();
  ASSERT_TRUE(cloud->session().awaiting_review());
  EXPECT_EQ(account.dialog(), AccountDialog::connect);
  EXPECT_EQ(second->part<WindowAccount>().dialog(), AccountDialog::devices);

  // A window made while the review waits opens it once it appears.
  auto third = window();
  third->part<WindowAccount>().follow(part_of(cloud, &CloudSync::session), defaults);
  // Following a session whose review already waits opens nothing by itself; appeared() does.
  EXPECT_EQ(third->part<WindowAccount>().dialog(), std::nullopt);
  third->part<WindowAccount>().appeared();
  EXPECT_EQ(third->part<WindowAccount>().dialog(), AccountDialog::connect);

  // Signed in, the button opens the settings on their account tab and leaves the window's dialog alone.
  account.set_dialog(std::nullopt);
  account.open_account(open_settings);
  EXPECT_EQ(settings_opened, 1);
  // The tab travels through the stored defaults, since the callback that opens the settings takes
  // no argument.
  EXPECT_EQ(defaults->text(WindowAccount::settings_tab_key), "account");
  EXPECT_EQ(account.dialog(), std::nullopt);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quillex::app
