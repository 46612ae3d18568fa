/*
 * Runs queued calls one at a time on a detached thread. The runner and the thread each hold a
 * share of one Queue, whose mutex guards both the calls and the closed flag; run() adds to it, and
 * the destructor only marks it closed.
 */
#include "Quillex5/platform/core_call_thread.hpp"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "foundation/fatal.hpp"

namespace quillex::app {

struct CoreCallThread::Queue {
  std::mutex mutex;
  std::condition_variable waiting;
  std::deque<std::function<void()>> calls;
  bool closed = false;
};

namespace {

constexpr std::size_t kCoreStackBytes = 8 * 1024 * 1024;

void* serve_core_calls(void* argument) {
  // The thread owns its share of the queue: the runner may be gone long before the last call ends.
  const std::unique_ptr<std::shared_ptr<CoreCallThread::Queue>> held(
      static_cast<std::shared_ptr<CoreCallThread::Queue>*>(argument));
  CoreCallThread::Queue& queue = **held;
  for (;;) {
    std::function<void()> call;
    {
      std::unique_lock lock(queue.mutex);
      queue.waiting.wait(lock, [&] { return queue.closed || !queue.calls.empty(); });
      // Tested before the calls are looked at, so work still queued at closing is dropped, not
      // run.
      if (queue.closed) return nullptr;
      call = std::move(queue.calls.front());
      queue.calls.pop_front();
    }
    // Runs with the mutex released, so run() and the destructor never wait for a long call.
    call();
  }
}

}  // namespace

CoreCallThread::CoreCallThread() : queue_(std::make_shared<Queue>()) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kCoreStackBytes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto* share = new std::shared_ptr<Queue>(queue_);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, serve_core_calls, share);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    // No thread took over the heap copy of the share, so it is freed here.
    delete share;
    fatal("the thread of the core's calls cannot start");
  }
  pthread_setname_np(thread, "Quillex core");
}

CoreCallThread::~CoreCallThread() {
  const std::lock_guard lock(queue_->mutex);
  queue_->closed = true;
  queue_->waiting.notify_all();
}

void CoreCallThread::run(std::function<void()> work) {
  const std::lock_guard lock(queue_->mutex);
  queue_->calls.push_back(std::move(work));
  queue_->waiting.notify_one();
}

}  // namespace quillex::app
