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
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/fatal.hpp"
#include "foundation/kept_threads.hpp"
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
    std::deque<std::packaged_task<T()>> dropped;
    std::unique_lock lock(queue_->lock);
    queue_->stopping = true;
    dropped.swap(queue_->tasks);
    queue_->wake.notify_all();
    queue_->left.wait(lock, [this] { return queue_->serving == 0; });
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
      std::lock_guard lock(queue_->lock);
      queue_->tasks.push_back(std::move(task));
    }
    queue_->wake.notify_one();
    // The same few threads serve every piece: their memory is reused from one piece to the next. They are the
    // program's kept threads, whose heaps were touched before, rather than threads of this work's own.
    if (serving_ < std::min(width_, pending_.size())) serve_on_another_thread();
  }

  // The result of the oldest work, once it is done. A piece whose work stopped is taken all the same, so that
  // the next take gives the next piece.
  T take() {
    std::future<T> oldest = std::move(pending_.front());
    pending_.pop_front();
    return oldest.get();
  }

 private:
  struct Queue {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable left;
    std::deque<std::packaged_task<T()>> tasks;
    std::size_t serving = 0;
    bool stopping = false;

    void serve() {
      for (;;) {
        std::packaged_task<T()> task;
        {
          std::unique_lock held(lock);
          wake.wait(held, [this] { return stopping || !tasks.empty(); });
          if (stopping) return;
          task = std::move(tasks.front());
          tasks.pop_front();
        }
        task();
      }
    }
  };

  // When the system gives no thread, the piece is done at once on the starter's.
  void serve_on_another_thread() {
    {
      std::lock_guard lock(queue_->lock);
      ++queue_->serving;
    }
    // The kept thread holds the queue until its share is over, which may end after this object's end.
    const auto leave = [queue = queue_] {
      std::lock_guard lock(queue->lock);
      if (--queue->serving == 0) queue->left.notify_all();
    };
    if (run_on_kept_thread({[queue = queue_] { queue->serve(); }, leave})) {
      ++serving_;
      return;
    }
    leave();
    std::packaged_task<T()> task;
    {
      std::lock_guard lock(queue_->lock);
      if (queue_->tasks.empty()) return;
      task = std::move(queue_->tasks.front());
      queue_->tasks.pop_front();
    }
    task();
  }

  std::size_t width_;
  std::size_t depth_;
  std::size_t serving_ = 0;
  std::deque<std::future<T>> pending_;
  const std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

}  // namespace quillex::foundation
