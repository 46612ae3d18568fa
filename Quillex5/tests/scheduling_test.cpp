// The window models' services: virtual time in tests, Qt's event loop in the application.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <string>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/offscreen_application.hpp"

namespace quillex::app {
namespace {

TEST(ManualSchedulerTest, DelayedTasksRunAtTheirMomentInOrderAndCancelledOnesNever) {
  auto scheduler = std::make_shared<ManualScheduler>(0);
  std::vector<std::string> ran;
  scheduler->after(Milliseconds(250), [&] { ran.push_back("search"); });
  auto toast = scheduler->after(Milliseconds(4000), [&] { ran.push_back("toast"); });
  scheduler->after(Milliseconds(250), [&] {
    ran.push_back("second at 250");
    scheduler->run([&] {
      ran.push_back("background");
      scheduler->post([&] { ran.push_back("result"); });
    });
  });

  scheduler->advance(Milliseconds(249));
  EXPECT_TRUE(ran.empty());
  scheduler->advance(Milliseconds(1));
  EXPECT_EQ(ran, (std::vector<std::string>{"search", "second at 250", "background", "result"}));
  EXPECT_EQ(scheduler->now(), 250);

  toast.cancel();
  EXPECT_EQ(scheduler->delayed_count(), 0u);
  scheduler->advance(Milliseconds(10'000));
  EXPECT_EQ(ran.size(), 4u);
  EXPECT_EQ(scheduler->now_text(), "1970-01-01T00:00:10.250Z");
}

TEST(ManualSchedulerTest, BackgroundWorkCanBeHeldApartFromWhatItPosts) {
  auto scheduler = std::make_shared<ManualScheduler>();
  int stage = 0;
  scheduler->run([&] {
    stage = 1;
    scheduler->post([&] { stage = 2; });
  });
  EXPECT_EQ(scheduler->run_background(), 1u);
  EXPECT_EQ(stage, 1);
  EXPECT_EQ(scheduler->posted_count(), 1u);
  scheduler->run_until_idle();
  EXPECT_EQ(stage, 2);
}

TEST(ObservedTest, AnEqualValueIsStoredWithoutTellingAndADroppedTokenHearsNothing) {
  Observed<std::string> title;
  int told = 0;
  auto token = title.observe([&] { ++told; });
  EXPECT_TRUE(title.set("Books"));
  EXPECT_FALSE(title.set("Books"));
  EXPECT_EQ(told, 1);
  token.reset();
  title.set("Films");
  EXPECT_EQ(told, 1);
  EXPECT_EQ(title(), "Films");
}

TEST(NoticesTest, AHeldOperationTellsOnceWhatChangedAndNothingWhenNothingDid) {
  enum class Kind { Columns, Rows, Search };
  Notices<Kind> notices;
  std::vector<Changes<Kind>> told;
  auto token = notices.observe([&](Changes<Kind> changed) { told.push_back(changed); });
  {
    const NoticeHold outer(notices);
    notices.note(Kind::Columns);
    {
      const NoticeHold inner(notices);
      notices.note(Kind::Rows);
    }
    EXPECT_TRUE(told.empty());
  }
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], (Changes<Kind>{Kind::Columns, Kind::Rows}));
  EXPECT_FALSE(told[0].has(Kind::Search));
  // Outside a hold a change is told at once; an empty one never.
  notices.note(Kind::Search);
  notices.note({});
  { const NoticeHold held(notices); }
  EXPECT_EQ(told.size(), 2u);
  token.reset();
  notices.note(Kind::Rows);
  EXPECT_EQ(told.size(), 2u);
}

TEST(QtSchedulerTest, PostedAndDelayedTasksRunOnTheMainThreadAndCancelledOnesNever) {
  // The program's one application: a second one, or one gone before a later test's, breaks Qt's thread pool.
  QApplication& app = application();
  auto scheduler = std::make_shared<QtScheduler>();
  const auto main_thread = QThread::currentThread();
  std::atomic<bool> on_main{false};
  bool cancelled_ran = false;

  scheduler->after(Milliseconds(30), [&] { cancelled_ran = true; }).cancel();
  // The posted task keeps its own reference: the background closure that posts it is gone by then.
  scheduler->run([&, scheduler] {
    scheduler->post([&, scheduler] {
      on_main = QThread::currentThread() == main_thread;
      scheduler->after(Milliseconds(40), [] { QCoreApplication::quit(); });
    });
  });
  app.exec();
  EXPECT_TRUE(on_main);
  EXPECT_FALSE(cancelled_ran);
}

TEST(RunInParallelTest, EveryItemRunsOnceWhetherOrNotTheHelpersGetATurn) {
  // Helpers that never get a turn before the call ends: the calling thread takes every item, and the
  // helpers, run later, find nothing left.
  ManualScheduler manual;
  std::vector<int> runs(5, 0);
  run_in_parallel(manual, runs.size(), 4, [&](std::size_t at) { ++runs[at]; });
  EXPECT_EQ(runs, std::vector<int>(5, 1));
  EXPECT_EQ(manual.background_count(), 3u);
  manual.run_until_idle();
  EXPECT_EQ(runs, std::vector<int>(5, 1));

  // Qt's pool: the items spread over threads, each still run once, all ended when the call returns.
  application();
  QtScheduler pool;
  std::vector<std::atomic<int>> counted(200);
  run_in_parallel(pool, counted.size(), 4, [&](std::size_t at) {
    QThread::usleep(50);
    ++counted[at];
  });
  for (const auto& each : counted) EXPECT_EQ(each.load(), 1);
  run_in_parallel(pool, 0, 4, [](std::size_t) { ADD_FAILURE(); });
}

}  // namespace
}  // namespace quillex::app
