#pragma once

// Things given back for the next taker, under a lock: buffers and caches that work done piece after piece on
// several threads passes on from one piece to the next, rather than making them afresh each time.
//
//   foundation::Spares<Buffers> spares(8);
//   Buffers buffers = spares.take().value_or(Buffers{});
//   spares.give(std::move(buffers));

#include <cstddef>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillex::foundation {

template <class T>
class Spares {
 public:
  // Keeps at most `most`: past it, what is given back is dropped.
  explicit Spares(std::size_t most = std::numeric_limits<std::size_t>::max()) : most_(most) {}

  // The last given back, none when none is kept.
  std::optional<T> take() {
    std::lock_guard held(lock_);
    if (kept_.empty()) return std::nullopt;
    std::optional<T> spare(std::move(kept_.back()));
    kept_.pop_back();
    return spare;
  }
  void give(T spare) {
    std::lock_guard held(lock_);
    if (kept_.size() < most_) kept_.push_back(std::move(spare));
  }

 private:
  std::mutex lock_;
  std::vector<T> kept_;
  std::size_t most_;
};

}  // namespace quillex::foundation
