#pragma once

// The window models' services on virtual time, for tests and benchmarks: nothing runs until asked, time
// moves only by `advance`, and background work runs on the calling thread when drained, so every delay a
// model sets is tested exactly and without sleeping.
//
//   auto scheduler = std::make_shared<ManualScheduler>();
//   Model model(scheduler->scheduling());
//   model.type_search("dune");
//   scheduler->advance(Milliseconds(249));  // the search has not run yet
//   scheduler->advance(Milliseconds(1));    // now it has, with its background work and its result

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "Quillex5/model/scheduling.hpp"

namespace quillex::app {

class ManualScheduler final : public Clock,
                              public MainQueue,
                              public BackgroundRunner,
                              public std::enable_shared_from_this<ManualScheduler> {
 public:
  // 2025-01-01T00:00:00.000Z unless told otherwise.
  explicit ManualScheduler(std::int64_t start = 1'735'689'600'000) : now_(start) {}

  Scheduling scheduling();

  std::int64_t now() const override { return now_; }
  void post(std::function<void()> task) override;
  Delayed after(Milliseconds delay, std::function<void()> task) override;
  void run(std::function<void()> work) override;

  // Runs posted tasks and background work, oldest first, until none is left; delayed tasks wait for time.
  // Answers how many ran.
  std::size_t run_until_idle();
  // Moves time on by `span`, running each delayed task when its moment comes (then everything it led to),
  // in the order of their moments, and of their setting for equal moments.
  void advance(Milliseconds span);
  // Runs only the background work waiting now, not what it posts: a test can act in between.
  std::size_t run_background();
  // Runs only the tasks posted now, not the background work they start.
  std::size_t run_posted();

  std::size_t posted_count() const;
  std::size_t background_count() const;
  // Delayed tasks set and not yet run nor cancelled.
  std::size_t delayed_count() const;

 private:
  struct Timer {
    CancelFlag cancelled;
    std::function<void()> task;
  };

  bool run_one_posted();
  bool run_one_background();

  std::int64_t now_;
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  std::deque<std::function<void()>> background_;
  std::multimap<std::int64_t, Timer> timers_;
};

}  // namespace quillex::app
