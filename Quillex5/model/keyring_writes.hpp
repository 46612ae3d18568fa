#pragma once

// The writes of one keyring item, run in the background in the order the main thread asked for them. A
// keyring call may wait its limit, so a window never makes one on its main thread; but the background runner
// keeps no order, and a removal that runs late must never delete the text written after it. Each write takes
// a turn on the main thread, and one whose turn is older than the last write run is skipped.
//
//   auto writes = std::make_shared<KeyringWrites>();
//   runner.run([writes, turn = writes->next_turn()] { writes->in_turn(turn, [] { Keychain::remove(…); }); });

#include <cstdint>
#include <functional>
#include <mutex>

namespace quillex::app {

class KeyringWrites {
 public:
  // The turn of a write asked for now. Main thread only.
  std::uint64_t next_turn() { return ++asked_; }
  // The turn of the last write asked for. Main thread only.
  std::uint64_t last_turn() const { return asked_; }
  // Runs `write` unless a write of a later turn already ran; answers whether it ran. Any thread.
  bool in_turn(std::uint64_t turn, const std::function<void()>& write) {
    const std::lock_guard lock(mutex_);
    if (written_ > turn) return false;
    write();
    written_ = turn;
    return true;
  }

 private:
  std::uint64_t asked_ = 0;
  std::mutex mutex_;
  std::uint64_t written_ = 0;
};

}  // namespace quillex::app
