/*
 * Limits how much background work runs at once. `NarrowRunner` queues works and starts at most
 * `width_` drains, and `run_in_parallel` lets the caller and its helpers take indexes from one
 * shared counter.
 */
#include "Quillex5/model/scheduling.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "instant/instant.hpp"

namespace quillex::app {

std::string Clock::now_text() const { return instant::text(now()); }

NarrowRunner::NarrowRunner(std::shared_ptr<BackgroundRunner> wide, std::size_t width)
    : wide_(std::move(wide)), width_(std::max<std::size_t>(width, 1)) {}

void NarrowRunner::run(std::function<void()> work) {
  {
    const std::lock_guard held(mutex_);
    waiting_.push_back(std::move(work));
    // At full width, a running drain will take this work.
    if (running_ == width_) return;
    ++running_;
  }
  // Sharing ownership keeps the runner alive until the drain ends, so it must itself be held by a
  // `shared_ptr`.
  wide_->run([self = shared_from_this()] { self->drain(); });
}

void NarrowRunner::drain() {
  for (;;) {
    std::function<void()> work;
    {
      const std::lock_guard held(mutex_);
      if (waiting_.empty()) {
        // Counted down under the lock that found the queue empty, so a work added next starts a
        // new drain.
        --running_;
        return;
      }
      work = std::move(waiting_.front());
      waiting_.pop_front();
    }
    work();
  }
}

void run_in_parallel(BackgroundRunner& runner, std::size_t count, std::size_t width,
                     const std::function<void(std::size_t)>& each) {
  // Shared with helpers that may start after the call returned: they then find nothing left to take.
  struct Shared {
    std::mutex lock;
    std::condition_variable ended;
    std::size_t next = 0;
    std::size_t running = 0;
    std::size_t count = 0;
    const std::function<void(std::size_t)>* each = nullptr;
  };
  const auto shared = std::make_shared<Shared>();
  shared->count = count;
  // Points to the caller's function; a late helper finds no index left and never follows it.
  shared->each = &each;
  const auto take = [](Shared& state) {
    std::unique_lock held(state.lock);
    while (state.next < state.count) {
      const std::size_t at = state.next++;
      ++state.running;
      held.unlock();
      (*state.each)(at);
      held.lock();
      --state.running;
    }
    state.ended.notify_all();
  };
  // The caller counts towards `width`: width 4 and count 2 give one helper.
  for (std::size_t helper = 1; helper < std::min(width, count); ++helper)
    runner.run([shared, take] { take(*shared); });
  take(*shared);
  std::unique_lock held(shared->lock);
  shared->ended.wait(held, [&] { return shared->running == 0; });
}

}  // namespace quillex::app
