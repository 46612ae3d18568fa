#include "foundation/kept_threads.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

// The programs' allocator, when they take mimalloc: gives back the pages of the calling thread's heap that
// hold no block any more, those freed by other threads included. Absent under another allocator.
extern "C" void mi_collect(bool force) __attribute__((weak));

namespace quillex::foundation {

namespace {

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
class KeptThreads {
 public:
  static KeptThreads& shared() {
    // Never destroyed: a kept thread may still wait on it while the program exits.
    static KeptThreads* const kept = new KeptThreads;
    return *kept;
  }

  bool run(KeptTask task) {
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
    std::optional<KeptTask> task;
  };

  void serve(KeptTask task) {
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

}  // namespace

bool run_on_kept_thread(KeptTask task) { return KeptThreads::shared().run(std::move(task)); }

}  // namespace quillex::foundation
