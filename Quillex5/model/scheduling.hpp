#pragma once

// The services a window model runs on, injected so that tests drive them on virtual time: the clock, the
// main queue (tasks now or after a delay, each delayed task cancellable) and the runner of background work.
// The application gives Qt's event loop and a thread pool (platform/qt_scheduler.hpp); tests give
// testing/manual_scheduler.hpp.
//
// A model reads and writes its state on the main queue only. Background work gets copies or a store of its
// own and hands its result back through `hand_off`, the one way work leaves the main thread and returns;
// what it tells while it runs goes through its `Progress`. A class whose callbacks must not outlive it holds
// a `Lifetime` and gives them its guard.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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

// Whether `span` milliseconds have passed from `then` to `now`, two readings of a clock that its user or the
// network may set back between them: a `then` later than `now` counts as long past, or a clock put back a
// year would wait a year.
inline bool has_passed(std::int64_t then, std::int64_t now, std::int64_t span) {
  return now < then || now - then >= span;
}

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

// A runner for work that comes in crowds (the pictures of a page): at most `width` of its works run at once
// on the wider runner, the others wait their turn, first come first served, so that the crowd leaves
// processors to the rest, the window's thread first.
class NarrowRunner final : public BackgroundRunner, public std::enable_shared_from_this<NarrowRunner> {
 public:
  NarrowRunner(std::shared_ptr<BackgroundRunner> wide, std::size_t width);
  void run(std::function<void()> work) override;

 private:
  // Runs waiting works until none is left.
  void drain();

  std::shared_ptr<BackgroundRunner> wide_;
  std::size_t width_;
  std::mutex mutex_;
  std::deque<std::function<void()>> waiting_;
  std::size_t running_ = 0;
};

// Runs `each` for 0 … count − 1 on the calling thread and on up to `width` − 1 helpers of the runner, and
// returns once every call ended. The calling thread takes items too, so the call ends even when no helper
// ever gets a turn (a busy runner, a test's runner that waits for the test). Called off the main thread.
void run_in_parallel(BackgroundRunner& runner, std::size_t count, std::size_t width,
                     const std::function<void(std::size_t)>& each);

// A handle for a task that nothing has cancelled yet.
inline Delayed new_task() { return Delayed(fresh_cancel_flag()); }

// The life of the object that holds it, as the callbacks it gives out see it: each takes `guard()`, and
// a callback that finds it expired drops what it brings. Neither copied nor moved: a copy of the holder
// is another life, and callbacks that capture `this` must never run for the holder's successor.
//
//   Lifetime lifetime_;  // a member
//   hand_off(scheduling, lifetime_.guard(), task, work, [this](Result result) { show(result); });
class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  std::weak_ptr<const void> guard() const { return token_; }

 private:
  std::shared_ptr<const char> token_ = std::make_shared<const char>();
};

namespace scheduling_detail {

// What a running work and the main queue share of its reports.
template <class Report>
struct ProgressChannel : std::enable_shared_from_this<ProgressChannel<Report>> {
  std::shared_ptr<MainQueue> main;
  std::weak_ptr<const void> owner;
  Delayed task;
  std::function<void(Report)> shown;
  std::mutex mutex;
  std::vector<Report> waiting;
  bool posted = false;
  bool ended = false;

  void tell(Report report) {
    {
      const std::lock_guard lock(mutex);
      if (ended || task.is_cancelled()) return;
      waiting.push_back(std::move(report));
      if (std::exchange(posted, true)) return;
    }
    main->post([channel = this->shared_from_this()] { channel->deliver(); });
  }
  // On the main queue: every report waiting, in order, while the task stands and its owner lives.
  void deliver() {
    std::vector<Report> reports;
    {
      const std::lock_guard lock(mutex);
      reports.swap(waiting);
      posted = false;
    }
    for (Report& report : reports) {
      if (task.is_cancelled()) return;
      const auto held = owner.lock();
      if (!held) return;
      shown(std::move(report));
    }
  }
  void end() {
    const std::lock_guard lock(mutex);
    ended = true;
  }
};

}  // namespace scheduling_detail

// What background work tells of itself while it runs, from any thread: `progress(report)`. Copies tell
// through the same channel, so the work can hand it to its helpers or to a core's observer. Reports made
// while one delivery waits on the main queue travel with it: the work posts at most once per turn of the
// queue, and each report reaches the main thread in order and before the work's result. Reports are dropped
// once the task is cancelled or its owner has gone, and those made after the work returned never arrive.
template <class Report>
class Progress {
 public:
  explicit Progress(std::shared_ptr<scheduling_detail::ProgressChannel<Report>> channel)
      : channel_(std::move(channel)) {}
  void operator()(Report report) const { channel_->tell(std::move(report)); }

 private:
  std::shared_ptr<scheduling_detail::ProgressChannel<Report>> channel_;
};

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

// `hand_off` for work that reports its progress: `work(progress)` runs on the background runner, each
// report reaches `shown` on the main queue (see `Progress`), then the result reaches `then`. Dropped as the
// result is: a cancelled task or a gone owner shows neither.
//
//   hand_off<std::int64_t>(scheduling, lifetime_.guard(), task,
//                          [store](const Progress<std::int64_t>& progress) { return store->fill(progress); },
//                          [this](std::int64_t written) { show_count(written); },
//                          [this](Filled filled) { show(filled); });
template <class Report, class Work, class Shown, class Then>
void hand_off(const Scheduling& scheduling, std::weak_ptr<const void> owner, Delayed task, Work work,
              Shown shown, Then then) {
  auto channel = std::make_shared<scheduling_detail::ProgressChannel<Report>>();
  channel->main = scheduling.main;
  channel->owner = owner;
  channel->task = task;
  channel->shown = std::move(shown);
  hand_off(
      scheduling, std::move(owner), std::move(task),
      [work = std::move(work), channel = std::move(channel)]() mutable {
        // Ends the channel before the result is posted, whether the work returns or throws.
        const struct Ending {
          scheduling_detail::ProgressChannel<Report>& channel;
          ~Ending() { channel.end(); }
        } ending{*channel};
        return work(Progress<Report>(channel));
      },
      std::move(then));
}

}  // namespace quillex::app
