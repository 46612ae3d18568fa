#include "model/runs.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/processors.hpp"

// The programs' allocator, when they take mimalloc: gives back the pages of the calling thread's heap that
// hold no block any more, those freed by other threads included. Absent under another allocator.
extern "C" void mi_collect(bool force) __attribute__((weak));

namespace quillex::model {

namespace {

constexpr std::size_t most_threads = 4;

void give_back() {
  if (mi_collect != nullptr) mi_collect(false);
}

// Threads kept between calls. A thread made for one call and ended after it cost the run more than its work
// did: its creation, its stack's first pages, and the allocator's heap it started empty and gave back at its
// end, each page given back interrupting every processor the program runs on (a site's publication, which
// shares out its work a dozen times, spent a tenth of its processor time making and ending threads). A kept
// thread that finds no work for a second ends. The blocks other threads free in its heap would stay with it
// while it waits (the window's CSV imports began 60 to 85 MB higher when they followed one another), so every
// hundredth of a second it waits it has the allocator give back what was freed there, as its end would: work
// that follows at once (a CSV import's lines after the reading of its file) then starts without the pages
// the last call's threads held free (a tenth of a second kept 2.4 MB more at the start of such an import).
class Helpers {
 public:
  static Helpers& shared() {
    // Never destroyed: a kept thread may still wait on it while the program exits.
    static Helpers* const kept = new Helpers;
    return *kept;
  }

  // A helper's share of a call: `work`, then `then` once the thread counts as waiting for work again, so that
  // a call that follows at once finds it rather than making a thread of its own.
  struct Task {
    std::function<void()> work;
    std::function<void()> then;
  };

  // Runs `task` on the kept thread that last came to wait for work, or on a new one; false when the system
  // gives no thread. The last to wait has its heap and stack at hand, and those that wait longest end first.
  bool run(Task task) {
    std::unique_lock held(lock_);
    if (!idle_.empty()) {
      Waiter* const waiter = idle_.back();
      idle_.pop_back();
      waiter->task = std::move(task);
      waiter->wake.notify_one();
      return true;
    }
    held.unlock();
    try {
      std::thread([this, task = std::move(task)]() mutable { serve(std::move(task)); }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

 private:
  static constexpr std::chrono::milliseconds kept_for{1000};
  static constexpr std::chrono::milliseconds given_back_each{10};

  struct Waiter {
    std::condition_variable wake;
    std::optional<Task> task;
  };

  void serve(Task task) {
    Waiter self;
    for (;;) {
      task.work();
      {
        std::lock_guard held(lock_);
        idle_.push_back(&self);
      }
      task.then();
      task = {};
      std::unique_lock held(lock_);
      const auto given_up = std::chrono::steady_clock::now() + kept_for;
      while (!self.wake.wait_for(held, given_back_each, [&] { return self.task.has_value(); })) {
        if (std::chrono::steady_clock::now() >= given_up) {
          std::erase(idle_, &self);
          return;
        }
        held.unlock();
        give_back();
        held.lock();
      }
      task = std::move(*self.task);
      self.task.reset();
    }
  }

  std::mutex lock_;
  std::vector<Waiter*> idle_;
};

// One call's positions, drained by the calling thread and the helpers that start before it is done. The
// calling thread waits only for the helpers that started, so a call made from within another's work never
// waits for a thread that is not there.
struct Draining {
  Draining(std::size_t count, const std::function<void(std::size_t)>& work) : count(count), work(&work) {}

  void drain() {
    for (std::size_t i = next++; i < count; i = next++) (*work)(i);
  }

  // A helper's share: none once the calling thread closed the call; whether it took part.
  bool help() noexcept {
    {
      std::lock_guard held(lock);
      if (closed) return false;
      ++helping;
    }
    drain();
    return true;
  }

  // The end of a share that took part.
  void leave() {
    std::lock_guard held(lock);
    if (--helping == 0) done.notify_all();
  }

  // No helper starts after this, and every one that started has returned.
  void close() {
    std::unique_lock held(lock);
    closed = true;
    done.wait(held, [&] { return helping == 0; });
  }

  std::atomic<std::size_t> next{0};
  const std::size_t count;
  const std::function<void(std::size_t)>* const work;
  std::mutex lock;
  std::condition_variable done;
  std::size_t helping = 0;
  bool closed = false;
};

// Calls `work(i)` for each `i` below `count` on the calling thread and up to `helpers` threads more.
void drain_on(std::size_t helpers, std::size_t count, const std::function<void(std::size_t)>& work) {
  helpers = std::min<std::size_t>(helpers, count > 0 ? count - 1 : 0);
  if (helpers == 0) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  const auto draining = std::make_shared<Draining>(count, work);
  // Whatever way the calling thread leaves, no helper still runs `work`.
  struct Closed {
    Draining& draining;
    ~Closed() { draining.close(); }
  } closed{*draining};
  for (std::size_t t = 0; t < helpers; ++t) {
    const auto joined = std::make_shared<bool>(false);
    if (!Helpers::shared().run({[draining, joined] { *joined = draining->help(); },
                                [draining, joined] {
                                  if (*joined) draining->leave();
                                }})) {
      break;
    }
  }
  draining->drain();
}

}  // namespace

void for_each_index(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t most) {
  drain_on(std::min<std::size_t>(std::max<std::size_t>(most, 1) - 1, foundation::processors() - 1), count,
           work);
}

void for_each_waiting(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t most) {
  drain_on(std::max<std::size_t>(most, 1) - 1, count, work);
}

void in_runs(std::size_t count, std::size_t least,
             const std::function<void(std::size_t, std::size_t)>& work) {
  const std::size_t runs = std::clamp<std::size_t>(count / std::max<std::size_t>(least, 1), 1, most_threads);
  const std::size_t run = (count + runs - 1) / runs;
  for_each_index(
      runs, [&](std::size_t r) { work(std::min(count, r * run), std::min(count, (r + 1) * run)); },
      most_threads);
}

}  // namespace quillex::model
