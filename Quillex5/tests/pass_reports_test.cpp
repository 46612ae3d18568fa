// What the application does with a successful pass's report, and the status texts read from the account's
// state: run on virtual time over a real library folder, with reports built as the core returns them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Quillex5/model/account/sync_status.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/testing/cloud_device.hpp"
#include "instant/instant.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;
using testing::CloudDevice;

// Times in these tests are whole milliseconds, both on the scheduler's clock and in the instants
// given to the status texts, so an hour is 60 * 60 * 1000.
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 24 * kHour;

// Each test hands reports straight to handle_report and then reads the trouble, the reports' state
// and the stored preferences. Time moves when a test advances the scheduler, so spans of days take
// no real time. Alerts land in a vector instead of a window.
class PassReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare English wording, and the locale is shared by the whole process, so one
    // left behind by an earlier test would change the results.
    phrases::use_locale({});
    // A run stopped before TearDown can leave its folder behind. Removing a folder that does not
    // exist is no error.
    fs::remove_all(root);
    // No pass runs here: the service address is never reached.
    device = std::make_unique<CloudDevice>(root, "https://127.0.0.1:9/v1", "", scheduler);
    // The text is recorded before the answer is given, so a refused alert counts in alerts as
    // well. The returned value tells the reports whether a window could show it.
    device->cloud->reports().set_alert_shower([this](const SyncReports::Alert& alert) {
      alerts.push_back(alert.informative);
      return window_shown;
    });
  }
  void TearDown() override {
    // The device goes first: it works inside the folder removed next, and its alert callback
    // points into this fixture.
    device.reset();
    fs::remove_all(root);
  }

  CloudSync& cloud() { return *device->cloud; }
  // A map with one failed collection, in the form that PassReport::failed takes.
  static std::map<std::string, CloudError> failure(const std::string& collection, const std::string& code) {
    return {{collection, CloudError::of(code, 500)}};
  }

  // Shared with the device, so that advancing it here moves the time the device sees.
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  // The process id keeps test processes running side by side apart. Tests of one process reuse the
  // same path, which is why it is cleared both before and after each one.
  fs::path root = fs::temp_directory_path() / ("quillex-reports-" + std::to_string(::getpid()));
  std::unique_ptr<CloudDevice> device;
  std::vector<std::string> alerts;
  // Read at the moment of each alert, so a test can change it between two reports.
  bool window_shown = true;
};

// Three troubles are put in one report and then taken away from the top: a needed update goes
// before a failed collection, and a failed collection before waiting images.
TEST_F(PassReportsTest, TheFirstTroubleThatAppliesIsChosen) {
  PassReport report{};
  report.needs_update = true;
  report.failed = failure("c1", "internal");
  report.images_waiting = {{"c1", {"a"}}};
  cloud().handle_report(report, std::nullopt);
  EXPECT_EQ(cloud().passes().trouble(), SyncTrouble{SyncTrouble::Update{}});
  EXPECT_EQ(cloud().passes().state().failure, phrases::text("sync.newerVersion"));

  report.needs_update = false;
  // The two ids x and y are the count of 2 read back from images_only_small below.
  report.images_compared = {{"c1", {"x", "y"}}};
  cloud().handle_report(report, std::nullopt);
  // These two assertions stop the test before an empty optional or a null pointer is read.
  ASSERT_TRUE(cloud().passes().trouble());
  const auto* failed = std::get_if<SyncTrouble::Collection>(&cloud().passes().trouble()->value);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->name, "c1");  // no collection of that id: the id stands for its name
  EXPECT_EQ(cloud().passes().state().status, SyncPasses::Status::failed);
  // A position of 0 means that the text starts this way. What follows the colon is left open.
  EXPECT_EQ(cloud().passes().state().failure.find("“c1” did not sync: "), 0u);
  // The images are recorded all the same, and no alert comes with a failed collection.
  EXPECT_EQ(cloud().reports().images_only_small().at("c1"), 2);
  // The report still has an image waiting, which without the failure would be reason enough for an
  // alert, as the next test shows.
  EXPECT_TRUE(alerts.empty());
}

// One report is handled again and again while the window, the clock, the editing state and the
// stored date change, so each difference in the number of alerts has one cause.
TEST_F(PassReportsTest, WaitingImagesAreCountedOnceAndWarnedAtMostWeekly) {
  PassReport report{};
  // The image b waits in both collections but counts once: a, b and c make 3, not 4.
  report.images_waiting = {{"c1", {"a", "b"}}, {"c2", {"b", "c"}}};
  // The date of the last warning is stored under a key that holds the device id.
  const std::string warned = "cloudEmail." + cloud().device_id() + ".imagesFullWarned";

  // No window to show it on: nothing is recorded, and the next pass warns again.
  window_shown = false;
  cloud().handle_report(report, std::nullopt);
  // The trouble is set even though the alert found no window: the status does not depend on the
  // alert.
  EXPECT_EQ(cloud().passes().trouble(), SyncTrouble{SyncTrouble::ImagesFull{3}});
  EXPECT_FALSE(device->defaults->text(warned));

  window_shown = true;
  cloud().handle_report(report, std::nullopt);
  // The refused alert and the shown one, since the callback records both.
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_NE(alerts.back().find("(3)"), std::string::npos);
  // The date is kept as the decimal text of the scheduler's milliseconds, and it is written once
  // the alert has been shown.
  EXPECT_EQ(device->defaults->text(warned), std::to_string(scheduler->now()));

  // Six days are less than the week between warnings, so the count stays at 2.
  scheduler->advance(Milliseconds(6 * kDay));
  cloud().handle_report(report, std::nullopt);
  EXPECT_EQ(alerts.size(), 2u);

  // A week on, but a card field is being edited: still no alert, and the date stays.
  scheduler->advance(Milliseconds(kDay));
  // The address of this variable identifies the edit, so the same address has to be given again to
  // end it.
  const int key = 0;
  cloud().note_editing(true, &key);
  cloud().handle_report(report, std::nullopt);
  EXPECT_EQ(alerts.size(), 2u);
  cloud().note_editing(false, &key);
  // Six days and one more make exactly seven since the stored date, and that is already enough.
  // The alert held back during the edit comes with this next report, not when the edit ends.
  cloud().handle_report(report, std::nullopt);
  EXPECT_EQ(alerts.size(), 3u);
  EXPECT_EQ(device->defaults->text(warned), std::to_string(scheduler->now()));

  // A stored value that is no date counts as none.
  device->defaults->set_text(warned, "yesterday");
  // The clock has not moved since the third alert, so a readable date would have held this one
  // back.
  cloud().handle_report(report, std::nullopt);
  EXPECT_EQ(alerts.size(), 4u);
}

// Follows one busy spell from its first report, through a second one a minute later, to the point
// where it has lasted more than a day, and then checks that a clear report ends it.
TEST_F(PassReportsTest, ABusyImageServicePlansTheNextPassAndBecomesATroubleAfterADay) {
  PassReport busy{};
  // The waits are in seconds and the longest one counts: 120 s gives a next pass between 120,000
  // and 240,000 ms from now, that is between the wait and its double.
  busy.images_busy = {{"a", 30}, {"b", 120}};
  const std::int64_t start = scheduler->now();
  cloud().handle_report(busy, std::nullopt);
  // The first busy report plans a retry but does not yet mark the service as busy. The second one,
  // a minute later, does.
  EXPECT_FALSE(cloud().reports().server_busy());
  ASSERT_TRUE(cloud().passes().retry_at());
  EXPECT_GE(*cloud().passes().retry_at() - start, 120'000);
  EXPECT_LE(*cloud().passes().retry_at() - start, 240'000);

  scheduler->advance(Milliseconds(60'000));
  cloud().handle_report(busy, std::nullopt);
  EXPECT_TRUE(cloud().reports().server_busy());
  EXPECT_FALSE(cloud().passes().trouble());

  PassReport short_wait{};
  short_wait.images_busy = {{"a", 0}};
  cloud().handle_report(short_wait, std::nullopt);
  // The plan from the report just before was at least two minutes away. A new report replaces it
  // even when the new time is earlier, and a wait of 0 gives at most one second.
  EXPECT_LE(*cloud().passes().retry_at() - scheduler->now(), 1'000);

  // With the minute above, the spell has now lasted a day and 60 seconds, counted from its first
  // report. The short wait in between was busy too and did not restart it.
  scheduler->advance(Milliseconds(kDay));
  cloud().handle_report(busy, std::nullopt);
  EXPECT_EQ(cloud().passes().trouble(), SyncTrouble{SyncTrouble::ImagesBusy{}});

  // A report in which no collection is busy clears it at once.
  cloud().handle_report(PassReport{}, std::nullopt);
  EXPECT_FALSE(cloud().reports().server_busy());
  scheduler->advance(Milliseconds(kDay));
  // After the clear report this is the first of a new spell, so the day that has just passed
  // counts for nothing.
  cloud().handle_report(busy, std::nullopt);
  EXPECT_FALSE(cloud().reports().server_busy());
}

TEST_F(PassReportsTest, ABusyImageServiceAskingForMoreThanADayIsAskedAgainWithinTwo) {
  PassReport busy{};
  // This many seconds is close to the largest 64-bit value, so turning it into milliseconds would
  // overflow. The wait has to be limited before it is multiplied; limited to a day, it gives a
  // pass between one and two days away.
  busy.images_busy = {{"a", 9'000'000'000'000'000'000}};
  const std::int64_t start = scheduler->now();
  cloud().handle_report(busy, std::nullopt);
  ASSERT_TRUE(cloud().passes().retry_at());
  EXPECT_GE(*cloud().passes().retry_at() - start, kDay);
  EXPECT_LE(*cloud().passes().retry_at() - start, 2 * kDay);
}

// Writes a real collection file with one card, then checks that the path of a too long value leads
// back to that card's title.
TEST_F(PassReportsTest, ATooLongTextNamesItsCardByTheFamilysTitleField) {
  const std::string collection = "0b7c3a52-1f4e-4d6a-9c1b-2e3f4a5b6c7d";
  const std::string at = "2025-01-01T00:00:00.000Z";
  // Every row of the document carries these two members, so they are written once and joined into
  // the JSON below.
  const std::string marks = R"("updatedAt":")" + at + R"(","updatedBy":"d")";
  // Ten characters longer than the 60 that the trouble keeps of a title.
  const std::string long_title(70, 'x');
  // The value's key is the card's id, a dot and the field's id. The field t has the role title in
  // family F, and that is how K gets its title from K.t.
  bridge::CollectionBase::open(device->library->collection_path(collection), false)
      ->write(
          R"({"families":{"F":{"name":"Things","rank":1,)" + marks +
              R"(}},"fields":{"t":{"familyId":"F","label":"Title","type":"text","rank":1,"role":"title",)" +
              marks + R"(}},"cards":{"K":{"familyId":"F",)" + marks +
              R"(}},"values":{"K.t":{"cardId":"K","fieldId":"t","value":")" + long_title + R"(",)" + marks +
              "}}}",
          at, "d");

  PassReport report{};
  // Each path is a table and a row key. Of these lines, values/K.t is the one that leads to a
  // card.
  report.too_heavy = {{"z-other", {"families/F"}}, {collection, {"values/K.t", "families/F"}}};
  cloud().handle_report(report, std::nullopt);
  // The trouble is read once the scheduler has nothing left to run, so the check holds whether the
  // title is looked up at once or in a queued step.
  scheduler->run_until_idle();
  EXPECT_EQ(cloud().passes().trouble(),
            (SyncTrouble{SyncTrouble::TooHeavy{collection, std::string(60, 'x')}}));

  // A line of another table alone names no card.
  report.too_heavy = {{collection, {"families/F"}}};
  cloud().handle_report(report, std::nullopt);
  scheduler->run_until_idle();
  EXPECT_EQ(cloud().passes().trouble(), (SyncTrouble{SyncTrouble::TooHeavy{collection, std::nullopt}}));
  // A collection file that does not exist gives no title instead of an error.
  EXPECT_EQ(SyncReports::card_title({"values/K.t"}, (root / "missing.sqlite").string()), std::nullopt);
}

// The note follows an order of choice: changed cards first, then the count seen during the pass,
// worded by its direction.
TEST_F(PassReportsTest, TheNoteSaysWhatCameOrWent) {
  PassReport report{};
  report.changed_cards = {{"c1", {"a", "b"}}, {"c2", {"c"}}};
  // Two cards and one make 3. The count seen is 3 as well, so it is the wording that shows which
  // one was used.
  cloud().handle_report(report, PassProgress::Seen{3, true});
  EXPECT_EQ(cloud().reports().note(), phrases::sync_note_cards(3));

  cloud().handle_report(PassReport{}, PassProgress::Seen{3, true});
  EXPECT_EQ(cloud().reports().note(), phrases::sync_note_received(3));
  // The second member of Seen gives the direction: true for received, false for sent.
  cloud().handle_report(PassReport{}, PassProgress::Seen{2, false});
  EXPECT_EQ(cloud().reports().note(), phrases::sync_note_sent(2));

  // Once the note's time has passed, a report with nothing to tell leaves no note.
  scheduler->advance(Milliseconds(SyncReports::note_milliseconds));
  cloud().handle_report(PassReport{}, std::nullopt);
  EXPECT_FALSE(cloud().reports().note());
}

// These texts are computed from an Inputs value alone, including the current time, so no device or
// scheduler is needed.
TEST(SyncStatusTexts, LinesAndDetailsOfEachState) {
  phrases::use_locale({});
  const std::int64_t now = instant::milliseconds("2025-03-10T12:00:00.000Z").value();
  // A signed-in account with no dates, space left and its waiting changes counted. The cases below
  // change one member at a time from here.
  const auto signed_in = [&](std::optional<SyncTrouble> trouble) {
    return sync_status::Inputs{true, std::nullopt, std::move(trouble), std::nullopt, std::nullopt, false,
                               true, now};
  };
  const SyncTrouble waiting{SyncTrouble::Waiting{"network"}};

  EXPECT_EQ(sync_status::status_line(signed_in(std::nullopt)), std::nullopt);
  // A full account gives a line even when no trouble is set.
  auto full = signed_in(std::nullopt);
  full.account_full = true;
  EXPECT_EQ(sync_status::status_line(full), "Online space full");
  EXPECT_EQ(sync_status::trouble_text(full), phrases::text("sync.accountFull"));

  // Days without a pass while waiting: from the last pass, else from the start of the trouble.
  for (const auto& [hours, line] : std::vector<std::pair<std::int64_t, std::optional<std::string>>>{
           {20, std::nullopt},
           {30, "Your collections haven't synced since yesterday"},
           {49, "Your collections haven't synced for 2 days"}}) {
    // Whole spans of 24 hours are counted, not calendar days: 20 hours make 0, although they reach
    // back to the day before in UTC, 30 make 1 and 49 make 2.
    auto inputs = signed_in(waiting);
    inputs.last_sync = now - hours * kHour;
    EXPECT_EQ(sync_status::status_line(inputs), line) << hours;
    // Without a last pass, the start of the trouble takes its place and has to give the same line.
    inputs.last_sync.reset();
    inputs.trouble_since = now - hours * kHour;
    EXPECT_EQ(sync_status::status_line(inputs), line) << hours;
  }
  // Even 40 days give no count here, because the trouble is one of devices and not of waiting.
  auto old_pass = signed_in(SyncTrouble{SyncTrouble::Devices{}});
  old_pass.last_sync = now - 40 * kDay;
  EXPECT_EQ(sync_status::days_since_last_sync(old_pass), std::nullopt);
  EXPECT_EQ(sync_status::trouble_text(signed_in(waiting)), phrases::text("sync.waiting"));

  // Signed out: a line only when the service ended the session.
  for (const auto& [cause, shown] : std::vector<std::pair<std::optional<AccountSession::SignOutCause>, bool>>{
           {std::nullopt, false},
           {AccountSession::SignOutCause::account_deleted, false},
           {AccountSession::SignOutCause::ended, true},
           {AccountSession::SignOutCause::removed, true}}) {
    // The longer text asks to sign in again for each of the four causes; the short line is what
    // differs between them.
    sync_status::Inputs out{false, cause, std::nullopt, std::nullopt, std::nullopt, false, true, now};
    EXPECT_EQ(sync_status::status_line(out).has_value(), shown);
    EXPECT_EQ(sync_status::trouble_text(out), "Sign in again to sync");
  }

  const auto heavy = signed_in(SyncTrouble{SyncTrouble::TooHeavy{"Books", "Dune"}});
  EXPECT_EQ(sync_status::status_line(heavy), "A text that is too long stays on this device");
  // The trouble holds the collection first and the card second, while the phrase takes the card
  // first.
  EXPECT_EQ(sync_status::trouble_text(heavy), phrases::sync_too_heavy_card("Dune", "Books"));
  EXPECT_EQ(sync_status::trouble_text(signed_in(SyncTrouble{SyncTrouble::TooHeavy{"Books", std::nullopt}})),
            "An item of “Books” is too long to leave: it stays on this device, and everything else syncs.");
  const auto images = signed_in(SyncTrouble{SyncTrouble::ImagesFull{1234}});
  EXPECT_EQ(sync_status::status_line(images), "Online space full. Images waiting: 1,234");
  EXPECT_NE(sync_status::trouble_text(images).find("(1,234)"), std::string::npos);
  // The second member is the detail of the failure, which the short line leaves out.
  EXPECT_EQ(sync_status::status_line(signed_in(SyncTrouble{SyncTrouble::Collection{"Books", "x"}})),
            "“Books” could not sync");
  EXPECT_EQ(sync_status::status_line(signed_in(SyncTrouble{SyncTrouble::Update{}})),
            "Update Quillex to keep syncing");
  EXPECT_EQ(sync_status::status_line(signed_in(SyncTrouble{SyncTrouble::ImagesBusy{}})),
            "Images have been waiting to leave for more than a day");
}

TEST(SyncStatusTexts, UpToDateOnceTheWaitingChangesAreCounted) {
  phrases::use_locale({});
  // Dates are written by card_display, which has a locale of its own beside that of the phrases.
  card_display::use_locale("en_US");
  const std::int64_t now = instant::milliseconds("2025-03-10T12:00:00.000Z").value();
  sync_status::Inputs inputs{true,  std::nullopt, std::nullopt, std::nullopt, now - 5 * 60'000,
                             false, false,        now};
  // The last pass is five minutes old, but the waiting changes have not been counted yet, so
  // nothing claims that all is up to date.
  EXPECT_EQ(sync_status::up_to_date_line(inputs), std::nullopt);
  inputs.pending_known = true;
  const std::optional<std::string> today = sync_status::up_to_date_line(inputs);
  ASSERT_TRUE(today);
  EXPECT_EQ(today->find("Up to date, "), 0u);
  // A pass of the same day is written without its year.
  EXPECT_EQ(today->find("2025"), std::string::npos) << *today;
  // Two days before is 8 March at noon UTC, which falls in March in every time zone.
  inputs.last_sync = now - 2 * kDay;
  EXPECT_NE(sync_status::up_to_date_line(inputs)->find("Mar"), std::string::npos)
      << *sync_status::up_to_date_line(inputs);
}

}  // namespace
}  // namespace quillex::app
