#pragma once

// The keyring calls of one item, reads and writes alike, run on the background runner one at a time in the
// order the main thread asked for them: a read asked after a write reads what it wrote, and a removal asked
// first never deletes a text written after it. A call waiting its turn holds none of the runner's threads.
// A write whose text comes later than its asking (a session's token, known once its request answers) takes
// its turn when it is asked: one asked before a write that already ran is skipped, so a removal asked after
// it is never undone by it.
//
//   hand_off(in_order(scheduling, keyring_queue(service, account)), lifetime_.guard(), new_task(),
//            [] { return Keychain::look_up(service, account); }, [this](auto answer) { … });
//   runner.run([item, turn = item->next_turn()] {  // on the main thread; then, once the text is known:
//     item->call_here([&] { item->in_turn(turn, [&] { Keychain::store(…); }); });
//   });

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "Quillex5/model/scheduling.hpp"

namespace quillex::app {

class KeyringQueue : public std::enable_shared_from_this<KeyringQueue> {
 public:
  // Queues `call` behind those queued before it, and asks the runner for a turn: the first turn to run runs
  // every call queued by then, the others find nothing to do. So a runner that drops its work (a test's
  // scheduler gone) leaves no call stuck once another runner takes a turn. Any thread.
  void queue(const std::shared_ptr<BackgroundRunner>& runner, std::function<void()> call) {
    {
      const std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
    }
    runner->run([item = shared_from_this()] { item->drain(); });
  }

  // Queues `call` behind those queued before it and returns once it ran: on this thread, with those before
  // it, unless another thread runs the queue now. For a background turn that needs the call's outcome; never
  // from a call of the queue itself, which would wait for its own end.
  void call_here(const std::function<void()>& call) {
    bool done = false;
    {
      const std::lock_guard lock(mutex_);
      calls_.push_back([&] {
        call();
        const std::lock_guard ran(mutex_);
        done = true;
        ran_.notify_all();
      });
    }
    drain();
    std::unique_lock lock(mutex_);
    ran_.wait(lock, [&] { return done; });
  }

  // The turn of a write asked for now. Main thread only.
  std::uint64_t next_turn() { return ++asked_; }
  // Runs `write`, from a call in its turn in the queue, unless a write asked after it already ran; answers
  // whether it ran.
  bool in_turn(std::uint64_t turn, const std::function<void()>& write) {
    if (written_ > turn) return false;
    write();
    written_ = turn;
    return true;
  }

 private:
  void drain() {
    {
      const std::lock_guard lock(mutex_);
      if (draining_) return;
      draining_ = true;
    }
    for (;;) {
      std::function<void()> call;
      {
        const std::lock_guard lock(mutex_);
        if (calls_.empty()) {
          draining_ = false;
          return;
        }
        call = std::move(calls_.front());
        calls_.pop_front();
      }
      call();
    }
  }

  std::mutex mutex_;
  std::condition_variable ran_;
  std::deque<std::function<void()>> calls_;
  bool draining_ = false;
  std::uint64_t asked_ = 0;
  // Read and written by the queue's calls alone, one at a time.
  std::uint64_t written_ = 0;
};

// The queue of the item of that service and account, shared by every reader and writer of it in the process.
// Main thread only.
inline std::shared_ptr<KeyringQueue> keyring_queue(const std::string& service, const std::string& account) {
  static std::map<std::pair<std::string, std::string>, std::shared_ptr<KeyringQueue>> queues;
  auto& item = queues[{service, account}];
  if (!item) item = std::make_shared<KeyringQueue>();
  return item;
}

// The scheduling whose background work takes its turn in the item's queue.
inline Scheduling in_order(const Scheduling& scheduling, std::shared_ptr<KeyringQueue> item) {
  struct Queued : BackgroundRunner {
    Queued(std::shared_ptr<KeyringQueue> item, std::shared_ptr<BackgroundRunner> runner)
        : item(std::move(item)), runner(std::move(runner)) {}
    void run(std::function<void()> work) override { item->queue(runner, std::move(work)); }
    std::shared_ptr<KeyringQueue> item;
    std::shared_ptr<BackgroundRunner> runner;
  };
  return {scheduling.clock, scheduling.main,
          std::make_shared<Queued>(std::move(item), scheduling.background)};
}

}  // namespace quillex::app
