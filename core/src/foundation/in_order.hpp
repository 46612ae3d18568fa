#pragma once

// Work started ahead on other threads and taken back in the order it was started, so that what is
// written from its results keeps one order whichever thread finishes first. A few pieces run at a time,
// which keeps the memory they hold bounded.
//
//   InOrder<std::string> packing;
//   if (packing.full()) write(packing.take());
//   packing.start([text] { return deflate(text); });

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/fatal.hpp"
#include "foundation/processors.hpp"

namespace quillex::foundation {

template <class T>
class InOrder {
 public:
  // `ahead`: how many pieces may wait for each thread, so that a thread done with one finds the next while
  // the taker still waits for an older one.
  InOrder() : InOrder(1) {}
  // `most_threads`: fewer threads than the processors allow (two to four), when what each piece holds
  // while it waits weighs more than the time the threads save.
  explicit InOrder(std::size_t ahead, std::size_t most_threads = 4)
      : width_(std::clamp<std::size_t>(foundation::processors(), 2, std::max<std::size_t>(most_threads, 2))),
        depth_(width_ * std::max<std::size_t>(ahead, 1)) {}
  InOrder(const InOrder&) = delete;
  InOrder& operator=(const InOrder&) = delete;
  // Waits for the work still running, which may refer to what its starter holds; work not yet begun is
  // dropped.
  ~InOrder() {
    {
      std::lock_guard lock(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
  }

  bool full() const { return pending_.size() >= depth_; }
  bool empty() const { return pending_.empty(); }

  // A stop of the work is raised again on the thread that takes its result.
  template <class Work>
  void start(Work work) {
    std::packaged_task<T()> task([work = std::move(work)]() mutable {
      StopsAsFailure stops;
      return work();
    });
    pending_.push_back(task.get_future());
    {
      std::lock_guard lock(lock_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    // The same few threads serve every piece: their memory is reused from one piece to the next.
    if (workers_.size() < std::min(width_, pending_.size())) workers_.emplace_back([this] { serve(); });
  }

  // The result of the oldest work, once it is done.
  T take() {
    T value = pending_.front().get();
    pending_.pop_front();
    return value;
  }

 private:
  void serve() {
    for (;;) {
      std::packaged_task<T()> task;
      {
        std::unique_lock lock(lock_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  std::size_t width_;
  std::size_t depth_;
  std::deque<std::future<T>> pending_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<T()>> queue_;
  bool stopping_ = false;
  // Last, so that the threads are joined before what they use goes.
  std::vector<std::jthread> workers_;
};

}  // namespace quillex::foundation
