#include "model/runs.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "foundation/kept_threads.hpp"
#include "foundation/processors.hpp"

namespace quillex::model {

namespace {

constexpr std::size_t most_threads = 4;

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
    if (!foundation::run_on_kept_thread({[draining, joined] { *joined = draining->help(); },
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
