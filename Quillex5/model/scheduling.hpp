#pragma once

// The services a window model runs on, injected so that tests drive them on virtual time: the clock, the
// main queue (tasks now or after a delay, each delayed task cancellable) and the runner of background work.
// The application gives Qt's event loop and a thread pool (platform/qt_scheduler.hpp); tests give
// testing/manual_scheduler.hpp.
//
// A model reads and writes its state on the main queue only. Background work gets copies or a store of its
// own and hands its result back through `hand_off`, the one way work leaves the main thread and returns.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace quillex::app {

using Milliseconds = std::chrono::milliseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01T00:00:00.000Z.
  virtual std::int64_t now() const = 0;
  // The present instant as the text lines carry.
  std::string now_text() const;
};

// Whether a task was cancelled: set on the main thread, read on any.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline CancelFlag fresh_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

// A delayed task's handle: `cancel` before it runs and it never runs. Dropping the handle does not cancel.
class Delayed {
 public:
  Delayed() = default;
  explicit Delayed(CancelFlag cancelled) : cancelled_(std::move(cancelled)) {}
  void cancel() {
    if (cancelled_) *cancelled_ = true;
  }
  // Whether it was cancelled (a handle of nothing counts as cancelled).
  bool is_cancelled() const { return !cancelled_ || *cancelled_; }

 private:
  CancelFlag cancelled_;
};

class MainQueue {
 public:
  virtual ~MainQueue() = default;
  // Runs `task` on the main thread after the current turn; callable from any thread.
  virtual void post(std::function<void()> task) = 0;
  // Runs `task` on the main thread once `delay` has passed, unless cancelled first. Main thread only.
  virtual Delayed after(Milliseconds delay, std::function<void()> task) = 0;
};

class BackgroundRunner {
 public:
  virtual ~BackgroundRunner() = default;
  // Runs `work` off the main thread, at some time after this call.
  virtual void run(std::function<void()> work) = 0;
};

struct Scheduling {
  std::shared_ptr<Clock> clock;
  std::shared_ptr<MainQueue> main;
  std::shared_ptr<BackgroundRunner> background;
};

// Runs `each` for 0 … count − 1 on the calling thread and on up to `width` − 1 helpers of the runner, and
// returns once every call ended. The calling thread takes items too, so the call ends even when no helper
// ever gets a turn (a busy runner, a test's runner that waits for the test). Called off the main thread.
void run_in_parallel(BackgroundRunner& runner, std::size_t count, std::size_t width,
                     const std::function<void(std::size_t)>& each);

// A handle for a task that nothing has cancelled yet.
inline Delayed new_task() { return Delayed(fresh_cancel_flag()); }

// Runs `work` on the background runner, then `then` with its result on the main queue. A task cancelled
// before its turn never runs; a result whose task was cancelled meanwhile, or whose `owner` has gone, is
// dropped, so a superseded request or one of a closed window never lands. `owner` is held while `then`
// runs. `work` must not throw: wrap it (`attempt`) where it can.
//
//   hand_off(scheduling, weak_from_this(), task, [store] { return store->count(); },
//            [this](std::size_t count) { show(count); });
template <class Work, class Then>
void hand_off(const Scheduling& scheduling, std::weak_ptr<const void> owner, Delayed task, Work work,
              Then then) {
  using Result = std::invoke_result_t<Work&>;
  scheduling.background->run([owner = std::move(owner), main = scheduling.main, task, work = std::move(work),
                              then = std::move(then)]() mutable {
    if (task.is_cancelled()) return;
    if constexpr (std::is_void_v<Result>) {
      work();
      main->post([owner, task, then] {
        if (task.is_cancelled()) return;
        if (const auto held = owner.lock()) then();
      });
    } else {
      auto result = std::make_shared<Result>(work());
      main->post([owner, task, result, then] {
        if (task.is_cancelled()) return;
        if (const auto held = owner.lock()) then(std::move(*result));
      });
    }
  });
}

}  // namespace quillex::app
