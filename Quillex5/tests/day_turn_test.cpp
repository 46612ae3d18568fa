// A window left open across midnight, in a zone of its own, on virtual time with a clock the test sets: what
// depends on today (a smart list of late loans, the card pane's late label, the statistics' loans) is read
// again when the local day turns, forwards or back, and nothing is read while the day stays.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>

#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/model/testing/set_clock.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/ui/card/card_pane.hpp"

namespace quillex::app::testing {
namespace {

constexpr std::int64_t hour = 3'600'000;
// 2026-12-31 at 22:30 in Paris.
constexpr std::int64_t new_years_eve = 1'798'752'600'000;

// Sets the system zone for the test and puts the previous one back.
class ZoneSet {
 public:
  explicit ZoneSet(const char* zone) {
    if (const char* was = std::getenv("TZ")) was_ = was;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneSet() {
    if (was_)
      ::setenv("TZ", was_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  ZoneSet(const ZoneSet&) = delete;
  ZoneSet& operator=(const ZoneSet&) = delete;

 private:
  std::optional<std::string> was_;
};

core_services::JSONValue loan(const std::string& borrower, const std::string& back_on) {
  core_services::JSONValue::Object out;
  out.set("borrower", borrower);
  out.set("loanDate", "2026-12-01");
  out.set("returnDate", back_on);
  return out;
}

// Books lent, one late for a while, one due back on the last day of the year, one at home; and the smart
// list of the late loans.
Shelf lent_books() {
  Shelf shelf;
  shelf.family("B", "Books", 1).field("T", "B", "Title", "text", 1).field("L", "B", "Loan", "loan", 2);
  shelf.card("old", "B", "2026-01-01T10:00:00.000Z", {{"T", "Dune"}, {"L", loan("Ann", "2026-12-20")}});
  shelf.card("due", "B", "2026-01-02T10:00:00.000Z", {{"T", "Watchmen"}, {"L", loan("Bob", "2026-12-31")}});
  shelf.card("home", "B", "2026-01-03T10:00:00.000Z", {{"T", "Emma"}});
  core_services::JSONValue::Object late;
  late.set("field", "L");
  late.set("op", "late");
  shelf.lines.tables["lists"]["late"] =
      shelf.line({{"name", "Late loans"},
                  {"kind", "smart"},
                  {"rank", 1},
                  {"conditions", core_services::JSONValue::Array{core_services::JSONValue(late)}}});
  return shelf;
}

// Two windows of one collection on a clock set in Paris on New Year's Eve: `model` shows the late loans, one
// of them chosen; `other` shows every card with the book due today chosen, its card drawn in a pane.
class DayTurnTest : public WindowTest {
 protected:
  DayTurnTest() {
    application();
    scheduler = std::make_shared<ManualScheduler>(new_years_eve);
    clock = std::make_shared<SetClock>(scheduler);
    Scheduling scheduling = scheduler->scheduling();
    scheduling.clock = clock;
    model = AppModel::make(library, scheduling);
    other = AppModel::make(library, scheduling);
    shelf("c1", lent_books());
    open("c1");
    model->set_sidebar_selection(SidebarItem{SidebarKind::List, "late"});
    scheduler->run_until_idle();
    model->set_selected_cards({"old"});
    other->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "c1"});
    scheduler->run_until_idle();
    other->set_selected_cards({"due"});
    pane.emplace(CardCommands::of(other)->pane_card(), false);
    settle();
  }
  ~DayTurnTest() override {
    pane.reset();
    other.reset();
  }

  // Runs what the models started, then the widgets' turn.
  void settle() {
    scheduler->run_until_idle();
    QCoreApplication::processEvents();
  }
  std::set<std::string> late_list() const {
    const auto shown = shown_ids();
    return {shown.begin(), shown.end()};
  }
  bool pane_says_late() const { return pane->findChild<QWidget*>("late") != nullptr; }
  // Whether the statistics of the window showing every card count the loan due today among the late.
  bool statistics_say_late() const {
    const auto& report = other->part<SourceStatistics>().report();
    if (!report) return false;
    const auto due = std::ranges::find_if(report->loans, [](const auto& loan) { return loan.card == "due"; });
    return due != report->loans.end() && due->late;
  }

  ZoneSet zone{"Europe/Paris"};
  std::shared_ptr<SetClock> clock;
  std::shared_ptr<AppModel> other;
  std::optional<CardView> pane;
};

TEST_F(DayTurnTest, PastMidnightTheListTheCardsAndTheStatisticsSayTheLoanDueYesterdayIsLate) {
  other->part<SourceStatistics>().set_shown(true);
  // The same card in the floating panel too.
  FloatingCard& floating = CardCommands::of(other)->make_floating_card();
  floating.show("due");
  CardView panel(floating, false);
  const auto panel_says_late = [&] { return panel.findChild<QWidget*>("late") != nullptr; };
  settle();
  ASSERT_FALSE(panel_says_late());
  ASSERT_TRUE(other->part<SourceStatistics>().report());
  ASSERT_EQ(late_list(), (std::set<std::string>{"old"}));
  ASSERT_FALSE(pane_says_late());
  ASSERT_FALSE(statistics_say_late());
  const Told<RowsChange> rows(model->rows());
  const Told<ChosenChange> chosen(other->chosen());

  // 23:30, and the application brought to the front: the same day, nothing read again.
  scheduler->advance(Milliseconds(hour));
  model->look_at_day();
  other->look_at_day();
  settle();
  EXPECT_EQ(rows.count(RowsChange::Read), 0u);
  EXPECT_EQ(chosen.count(ChosenChange::Reread), 0u);
  EXPECT_FALSE(pane_says_late());

  // 00:30 on New Year's Day, no one at the computer.
  scheduler->advance(Milliseconds(hour));
  settle();
  EXPECT_EQ(late_list(), (std::set<std::string>{"old", "due"}));
  EXPECT_TRUE(pane_says_late());
  EXPECT_TRUE(panel_says_late());
  EXPECT_TRUE(statistics_say_late());
  EXPECT_EQ(rows.count(RowsChange::Read), 1u);
  // Read as a change arrived would be: the chosen cards stay chosen.
  EXPECT_EQ(model->chosen().selected(), (std::set<std::string>{"old"}));
  EXPECT_EQ(other->chosen().selected(), (std::set<std::string>{"due"}));

  // A whole day more, looked at every hour, reads once more, at the next midnight.
  scheduler->advance(Milliseconds(24 * hour));
  settle();
  EXPECT_EQ(rows.count(RowsChange::Read), 2u);
}

TEST_F(DayTurnTest, AClockStepAcrossMidnightIsReadAtOnceOnActivationAndWithinTheHourWithout) {
  // The clock set two hours on, as a network's time would: the application brought to the front reads it.
  clock->wrong_by = 2 * hour;
  model->look_at_day();
  other->look_at_day();
  settle();
  EXPECT_EQ(late_list(), (std::set<std::string>{"old", "due"}));
  EXPECT_TRUE(pane_says_late());

  // Put back across midnight with no one at the computer: within the hour, the loan is on time again.
  clock->wrong_by = 0;
  scheduler->advance(Milliseconds(hour));
  settle();
  EXPECT_EQ(late_list(), (std::set<std::string>{"old"}));
  EXPECT_FALSE(pane_says_late());
}

TEST_F(DayTurnTest, AClosedCollectionHasNothingToReadAgain) {
  model->close_collection();
  other->close_collection();
  settle();
  EXPECT_EQ(scheduler->delayed_count(), 0u);
  clock->wrong_by = 2 * hour;
  model->look_at_day();
  EXPECT_EQ(scheduler->run_until_idle(), 0u);
}

// The next midnight of the zone, where a day of summer time's change lasts 23 or 25 hours and where a day
// has no midnight and starts at one.
TEST(NextLocalMidnightTest, FollowsTheZonesDaysOfChange) {
  struct Case {
    const char* zone;
    std::int64_t now;
    std::int64_t next;
    const char* day;
  };
  const Case cases[] = {
      // 22:30 on New Year's Eve in Paris, 23:00 UTC the year's end.
      {"Europe/Paris", new_years_eve, 1'798'758'000'000, "2027-01-01"},
      // Noon of the 25-hour day summer time ends (2026-10-25), and of the 23-hour day it begins (2026-03-29).
      {"Europe/Paris", 1'792'926'000'000, 1'792'969'200'000, "2026-10-26"},
      {"Europe/Paris", 1'774'778'400'000, 1'774'821'600'000, "2026-03-30"},
      // Santiago goes from 23:59 to 01:00 on 2026-09-06.
      {"America/Santiago", 1'788'624'000'000, 1'788'667'200'000, "2026-09-06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.day);
    const ZoneSet zone(c.zone);
    EXPECT_EQ(next_local_midnight(c.now), c.next);
    EXPECT_EQ(today_key(c.next), c.day);
    EXPECT_EQ(today_key(c.next - 1), today_key(c.now));
  }
}

}  // namespace
}  // namespace quillex::app::testing
