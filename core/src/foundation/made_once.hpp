#pragma once

// A value shared by the whole process and made at its first use, by whichever thread needs it first:
//   static MadeOnce<Limits> limits(&Limits::of_embedded, "the limits document says its limits");
//   const Limits& l = limits.get();
// The maker runs at most once. When it gives nothing the value is broken for good: that call and every later
// one stop the core (see `fatal`), and the maker is never run again. A made value is read without a lock.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/fatal.hpp"

namespace quillex {

template <typename T>
class MadeOnce {
 public:
  using Maker = std::optional<T> (*)();

  MadeOnce(Maker maker, std::string_view failure) : maker_(maker), failure_(failure) {}
  MadeOnce(const MadeOnce&) = delete;
  MadeOnce& operator=(const MadeOnce&) = delete;

  const T& get() {
    if (state_.load(std::memory_order_acquire) == State::made) return *value_;
    std::lock_guard lock(making_);
    switch (state_.load(std::memory_order_relaxed)) {
      case State::made:
        return *value_;
      case State::broken:
        fatal(failure_ + " (left broken by an earlier failure)");
      case State::not_made:
        break;
    }
    std::optional<T> made;
    try {
      made = maker_();
    } catch (...) {
      state_.store(State::broken, std::memory_order_relaxed);
      throw;
    }
    if (!made) {
      state_.store(State::broken, std::memory_order_relaxed);
      fatal(failure_);
    }
    value_.emplace(std::move(*made));
    state_.store(State::made, std::memory_order_release);
    return *value_;
  }

  // Whether a call has made the value yet; a process that never needs it never runs its maker.
  bool is_made() const { return state_.load(std::memory_order_acquire) == State::made; }

 private:
  enum class State { not_made, made, broken };

  Maker maker_;
  std::string failure_;
  std::mutex making_;
  std::atomic<State> state_{State::not_made};
  std::optional<T> value_;
};

}  // namespace quillex
