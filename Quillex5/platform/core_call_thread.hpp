#pragma once

// The thread of the core's calls that wait on the network (a pass of the account): one thread of its own,
// named "Quillex core", with a stack of 8 MiB, that runs the calls given to it one after another, in the
// order given, so that no queue something else waits for is ever blocked by one. Its work hands its result
// back to the main queue itself. Dropping the runner lets the call in flight finish and starts no later one;
// the thread is never joined, so a quit never waits for the network.

#include <functional>
#include <memory>

#include "Quillex5/model/scheduling.hpp"

namespace quillex::app {

class CoreCallThread final : public BackgroundRunner {
 public:
  CoreCallThread();
  ~CoreCallThread() override;
  CoreCallThread(const CoreCallThread&) = delete;
  CoreCallThread& operator=(const CoreCallThread&) = delete;

  void run(std::function<void()> work) override;

  struct Queue;

 private:
  std::shared_ptr<Queue> queue_;
};

}  // namespace quillex::app
