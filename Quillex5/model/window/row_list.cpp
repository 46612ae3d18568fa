// The rows' storage, kept for the next long list read once no list holds it, and the thread that frees what
// is handed to it.

#include "Quillex5/model/window/row_list.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "quillex/bridge/kept_rows.hpp"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace quillex::app {
namespace {

using ReleaseClock = std::chrono::steady_clock;

// How long rows let go wait for a list read to fill them in place: a window reading its source again, or
// the collection opened again, reads its rows well within it.
constexpr auto rows_kept_for = std::chrono::seconds(2);

class IdleRelease {
 public:
  IdleRelease() {
    try {
      std::thread([this] { run(); }).detach();
    } catch (const std::system_error&) {
      at_once_ = true;
    }
  }

  void give(ReleaseClock::duration delay, std::function<void()> release) {
    if (at_once_) return release();
    {
      const std::lock_guard lock(mutex_);
      waiting_.emplace(ReleaseClock::now() + delay, std::move(release));
    }
    ready_.notify_one();
  }

 private:
  [[noreturn]] void run() {
#if defined(__linux__)
    // Below every thread of normal priority: the freeing fills the gaps the other work leaves.
    const sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
#endif
    for (;;) {
      std::function<void()> release;
      {
        std::unique_lock lock(mutex_);
        while (waiting_.empty() || waiting_.begin()->first > ReleaseClock::now()) {
          if (waiting_.empty())
            ready_.wait(lock);
          else
            ready_.wait_until(lock, waiting_.begin()->first);
        }
        release = std::move(waiting_.begin()->second);
        waiting_.erase(waiting_.begin());
      }
      release();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  // In the order they are due, those due at the same time in the order given.
  std::multimap<ReleaseClock::time_point, std::function<void()>> waiting_;
  // The system gave no thread: each release runs where it is given.
  bool at_once_ = false;
};

IdleRelease& idle_release() {
  // Never destroyed: its thread may still be freeing while the program's statics go.
  static IdleRelease* const idle = new IdleRelease;
  return *idle;
}

// Rows no list holds any more: kept for the next list read; the rows kept before them and, once the wait is
// over, these too if no read took them, freed on the idle thread.
void let_go_of_rows(RowList::Rows& rows) {
  std::vector<RowList::Row> replaced;
  const std::uint64_t mark = bridge::keep_rows(std::move(rows), replaced);
  if (!replaced.empty()) {
    auto stale = std::make_shared<std::vector<RowList::Row>>(std::move(replaced));
    idle_release().give(ReleaseClock::duration::zero(), [stale] {});
  }
  idle_release().give(rows_kept_for, [mark] { bridge::take_kept_rows(mark); });
}

}  // namespace

void release_when_idle(std::function<void()> release) {
  idle_release().give(ReleaseClock::duration::zero(), std::move(release));
}

std::shared_ptr<RowList::Rows> RowList::held(Rows rows) {
  if (rows.size() < freed_apart) return std::make_shared<Rows>(std::move(rows));
  return std::shared_ptr<Rows>(new Rows(std::move(rows)), [](Rows* dropped) {
    const std::unique_ptr<Rows> owned(dropped);
    try {
      let_go_of_rows(*owned);
    } catch (...) {
      // Whatever was not handed over is freed here.
    }
  });
}

}  // namespace quillex::app
