#pragma once

// The keyring calls of one item, reads and writes alike, run on the background runner one at a time in the
// order the main thread asked for them: a read asked after a write reads what it wrote, and a removal asked
// first never deletes a text written after it. A call waiting its turn holds none of the runner's threads.
//
//   hand_off(in_order(scheduling, keyring_queue(service, account)), lifetime_.guard(), new_task(),
//            [] { return Keychain::look_up(service, account); }, [this](auto answer) { … });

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
  std::deque<std::function<void()>> calls_;
  bool draining_ = false;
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
