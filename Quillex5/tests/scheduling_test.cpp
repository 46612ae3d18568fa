// The window models' services: virtual time in tests, Qt's event loop in the application.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/platform/core_call_thread.hpp"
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

TEST(HandOffTest, ProgressReachesTheMainThreadInOrderBeforeTheResultAndNothingAfterIt) {
  auto scheduler = std::make_shared<ManualScheduler>();
  const auto owner = std::make_shared<int>(0);
  std::vector<std::string> shown;
  std::optional<Progress<int>> kept;
  hand_off<int>(
      scheduler->scheduling(), owner, new_task(),
      [&](const Progress<int>& progress) {
        progress(1);
        // A turn of the main queue while the work runs: the next report takes a post of its own.
        scheduler->run_until_idle();
        shown.push_back("turn");
        progress(2);
        progress(3);
        progress(4);
        kept = progress;
        return 5;
      },
      [&](int report) { shown.push_back(std::to_string(report)); },
      [&](int result) { shown.push_back("result " + std::to_string(result)); });
  ASSERT_EQ(scheduler->run_background(), 1u);
  // Three reports waiting in one post, then the result.
  EXPECT_EQ(scheduler->posted_count(), 2u);
  scheduler->run_until_idle();
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "turn", "2", "3", "4", "result 5"}));
  // A copy kept past the end of the work tells nothing.
  (*kept)(6);
  EXPECT_EQ(scheduler->posted_count(), 0u);
  scheduler->run_until_idle();
  EXPECT_EQ(shown.back(), "result 5");
}

TEST(HandOffTest, ProgressIsDroppedOnceItsTaskIsCancelledOrItsOwnerHasGone) {
  enum class Ending {
    none,
    cancelled_after_work,
    owner_gone_after_work,
    cancelled_in_work,
    cancelled_by_shown
  };
  const std::vector<std::pair<Ending, std::vector<int>>> cases = {
      {Ending::none, {1, 2, 0}},
      {Ending::cancelled_after_work, {}},
      {Ending::owner_gone_after_work, {}},
      {Ending::cancelled_in_work, {}},
      // A newer request made on the first report: the rest of its post is not shown either.
      {Ending::cancelled_by_shown, {1}},
  };
  for (const auto& [ending, expected] : cases) {
    auto scheduler = std::make_shared<ManualScheduler>();
    auto owner = std::make_shared<int>(0);
    Delayed task = new_task();
    std::vector<int> shown;
    hand_off<int>(
        scheduler->scheduling(), owner, task,
        [&, ending](const Progress<int>& progress) {
          progress(1);
          if (ending == Ending::cancelled_in_work) task.cancel();
          progress(2);
          return 0;
        },
        [&, ending](int report) {
          shown.push_back(report);
          if (ending == Ending::cancelled_by_shown) task.cancel();
        },
        [&](int result) { shown.push_back(result); });
    scheduler->run_background();
    if (ending == Ending::cancelled_after_work) task.cancel();
    if (ending == Ending::owner_gone_after_work) owner.reset();
    scheduler->run_until_idle();
    EXPECT_EQ(shown, expected) << static_cast<int>(ending);
  }
}

TEST(LifetimeTest, CallbacksGuardedByAHolderGoneAreDropped) {
  struct Holder {
    Lifetime lifetime;
  };
  auto scheduler = std::make_shared<ManualScheduler>();
  std::vector<std::string> ran;
  auto kept = std::make_unique<Holder>();
  auto gone = std::make_unique<Holder>();
  for (const auto& [holder, name] : {std::pair{kept.get(), "kept"}, std::pair{gone.get(), "gone"}}) {
    hand_off(
        scheduler->scheduling(), holder->lifetime.guard(), new_task(), [] { return 0; },
        [&ran, name](int) { ran.push_back(std::string(name) + " result"); });
    scheduler->after(Milliseconds(10), [&ran, name, alive = holder->lifetime.guard()] {
      if (!alive.expired()) ran.push_back(std::string(name) + " delayed");
    });
  }
  scheduler->run_background();
  gone.reset();
  scheduler->advance(Milliseconds(10));
  EXPECT_EQ(ran, (std::vector<std::string>{"kept result", "kept delayed"}));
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

// On a machine of one processor a task that waits for another still sees it run: the pool's threads do not
// shrink to the processors, so one waiting task cannot hold up all the work behind it, the window's too.
TEST(QtSchedulerTest, OnOneProcessorATaskThatWaitsForAnotherSeesItRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) std::_Exit(2);
        int first = 0;
        while (!CPU_ISSET(first, &allowed)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) std::_Exit(2);
        application();
        auto scheduler = std::make_shared<QtScheduler>();
        std::promise<bool> outcome;
        scheduler->run([&] {
          auto second = std::make_shared<std::promise<void>>();
          std::future<void> ran = second->get_future();
          scheduler->run([second] { second->set_value(); });
          outcome.set_value(ran.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        });
        // Quits at once either way: a pool still held by a waiting task would hold up the exit.
        std::_Exit(outcome.get_future().get() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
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

  // The scheduler's pool: the items spread over threads, each run once, all ended when the call returns.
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

TEST(NarrowRunnerTest, AtMostItsWidthRunsAtOnceTheOthersInTurnAndAnIdleRunnerStartsAgain) {
  const auto wide = std::make_shared<ManualScheduler>();
  const auto narrow = std::make_shared<NarrowRunner>(wide, 2);
  std::vector<int> ran;
  for (int work = 0; work < 5; ++work) narrow->run([&ran, work] { ran.push_back(work); });
  EXPECT_EQ(wide->background_count(), 2u);
  wide->run_until_idle();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  // One at a time: a work given while another runs waits for it, in the same turn of the wide runner; idle
  // again, the runner hands the next work on at once.
  const auto single = std::make_shared<NarrowRunner>(wide, 1);
  single->run([&] {
    ran.push_back(5);
    single->run([&] { ran.push_back(6); });
  });
  EXPECT_EQ(wide->run_background(), 1u);
  EXPECT_EQ(ran.back(), 6);
  EXPECT_EQ(wide->background_count(), 0u);
  single->run([&] { ran.push_back(7); });
  EXPECT_EQ(wide->background_count(), 1u);
  wide->run_until_idle();
  EXPECT_EQ(ran.back(), 7);
}

TEST(CoreCallThreadTest, CallsRunInOrderOnTheirOwnThreadAndADroppedRunnerLetsTheRunningOneFinish) {
  struct Ran {
    std::string thread;
    bool on_caller = false;
  };
  std::mutex guard;
  std::vector<Ran> ran;
  const std::thread::id caller = std::this_thread::get_id();
  std::promise<void> released;
  std::shared_future<void> release = released.get_future().share();
  std::promise<void> first_started, first_ended;
  auto runner = std::make_unique<CoreCallThread>();
  for (int i = 0; i < 3; ++i) {
    runner->run([&, i] {
      char name[32] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      {
        const std::lock_guard lock(guard);
        ran.push_back(Ran{name + std::string(":") + std::to_string(i), std::this_thread::get_id() == caller});
      }
      if (i == 2) first_started.set_value();
    });
  }
  first_started.get_future().wait();
  ASSERT_EQ(ran.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ran[i].thread, "Quillex core:" + std::to_string(i));
    EXPECT_FALSE(ran[i].on_caller);
  }

  // A call in flight when the runner goes ends; the one queued behind it never starts, and goes.
  std::promise<void> blocked_started;
  runner->run([&] {
    blocked_started.set_value();
    release.wait();
    first_ended.set_value();
  });
  std::atomic<bool> later_ran{false};
  auto held = std::make_shared<int>(0);
  const std::weak_ptr<int> queued = held;
  runner->run([&later_ran, held] { later_ran = true; });
  held.reset();
  blocked_started.get_future().wait();
  runner.reset();
  released.set_value();
  EXPECT_EQ(first_ended.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!queued.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(queued.expired());
  EXPECT_FALSE(later_ran);
}

}  // namespace
}  // namespace quillex::app
