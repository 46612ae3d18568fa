/*
 * Runs a model's tasks by hand from two first-in, first-out queues and a map of timers keyed by
 * due time. Other code fills them through the scheduling handles; the run methods drain the
 * queues, and advance() alone fires timers. The mutex guards the three containers and is released
 * before a task runs.
 */
#include "Quillex5/model/testing/manual_scheduler.hpp"

#include <algorithm>

namespace quillex::app {

Scheduling ManualScheduler::scheduling() {
  // The scheduler must already be owned by a shared_ptr, or this throws.
  auto self = shared_from_this();
  return {self, self, self};
}

void ManualScheduler::post(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  posted_.push_back(std::move(task));
}

Delayed ManualScheduler::after(Milliseconds delay, std::function<void()> task) {
  auto cancelled = fresh_cancel_flag();
  const std::lock_guard lock(mutex_);
  // A negative delay counts as 0, and even then the task waits for advance().
  timers_.emplace(now_ + std::max<std::int64_t>(delay.count(), 0), Timer{cancelled, std::move(task)});
  return Delayed(cancelled);
}

void ManualScheduler::run(std::function<void()> work) {
  const std::lock_guard lock(mutex_);
  background_.push_back(std::move(work));
}

bool ManualScheduler::run_one_posted() {
  std::function<void()> task;
  {
    // The lock ends with this block because the task may call post() or after(), which take the
    // same non-recursive mutex.
    const std::lock_guard lock(mutex_);
    if (posted_.empty()) return false;
    task = std::move(posted_.front());
    posted_.pop_front();
  }
  task();
  return true;
}

bool ManualScheduler::run_one_background() {
  std::function<void()> work;
  {
    const std::lock_guard lock(mutex_);
    if (background_.empty()) return false;
    work = std::move(background_.front());
    background_.pop_front();
  }
  work();
  return true;
}

std::size_t ManualScheduler::run_until_idle() {
  // Background work starts only when no posted task is waiting.
  std::size_t ran = 0;
  while (run_one_posted() || run_one_background()) ++ran;
  return ran;
}

std::size_t ManualScheduler::run_background() {
  // Counted once beforehand, so work added during the run stays queued.
  std::size_t waiting = background_count();
  std::size_t ran = 0;
  while (ran < waiting && run_one_background()) ++ran;
  return ran;
}

std::size_t ManualScheduler::run_posted() {
  std::size_t waiting = posted_count();
  std::size_t ran = 0;
  while (ran < waiting && run_one_posted()) ++ran;
  return ran;
}

void ManualScheduler::advance(Milliseconds span) {
  const std::int64_t end = now_ + span.count();
  run_until_idle();
  for (;;) {
    Timer timer;
    {
      const std::lock_guard lock(mutex_);
      const auto due = timers_.begin();
      // Timers set along the way count too: advancing 300 from 1000, a task at 1100 that sets a
      // delay of 150 is followed at 1250.
      if (due == timers_.end() || due->first > end) break;
      now_ = std::max(now_, due->first);
      timer = std::move(due->second);
      timers_.erase(due);
    }
    // Checked only now, so an earlier task can still cancel this one.
    if (!*timer.cancelled) timer.task();
    run_until_idle();
  }
  now_ = end;
}

std::size_t ManualScheduler::posted_count() const {
  const std::lock_guard lock(mutex_);
  return posted_.size();
}

std::size_t ManualScheduler::background_count() const {
  const std::lock_guard lock(mutex_);
  return background_.size();
}

std::size_t ManualScheduler::delayed_count() const {
  const std::lock_guard lock(mutex_);
  // Cancelled timers stay in the map until their time comes, so they are left out here.
  return static_cast<std::size_t>(std::count_if(timers_.begin(), timers_.end(),
                                                [](const auto& entry) { return !*entry.second.cancelled; }));
}

}  // namespace quillex::app
