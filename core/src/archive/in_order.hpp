#pragma once

// Work started ahead on other threads and taken back in the order it was started, so that what is
// written from its results keeps one order whichever thread finishes first. A few pieces run at a time,
// which keeps the memory they hold bounded.
//
//   InOrder<std::string> packing;
//   if (packing.full()) write(packing.take());
//   packing.start([text] { return deflate(text); });

#include <algorithm>
#include <cstddef>
#include <deque>
#include <future>
#include <thread>
#include <utility>

#include "foundation/fatal.hpp"

namespace quillex::archive {

template <class T>
class InOrder {
 public:
  InOrder() : width_(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4)) {}
  InOrder(const InOrder&) = delete;
  InOrder& operator=(const InOrder&) = delete;
  // Waits for the work still running: it may refer to what its starter holds.
  ~InOrder() = default;

  bool full() const { return pending_.size() >= width_; }
  bool empty() const { return pending_.empty(); }

  // A stop of the work is raised again on the thread that takes its result.
  template <class Work>
  void start(Work work) {
    pending_.push_back(std::async(std::launch::async, [work = std::move(work)]() mutable {
      StopsAsFailure stops;
      return work();
    }));
  }

  // The result of the oldest work, once it is done.
  T take() {
    T value = pending_.front().get();
    pending_.pop_front();
    return value;
  }

 private:
  std::size_t width_;
  std::deque<std::future<T>> pending_;
};

}  // namespace quillex::archive
