#pragma once

// Threads kept between calls, shared by the work of the whole program: work handed to them runs on a thread
// that served work before, with its heap and stack at hand, rather than on a thread made for it.

#include <functional>

namespace quillex::foundation {

// A kept thread's share of a call: `work`, then `then` once the thread counts as waiting for work again, so
// that a call that follows at once finds it rather than making a thread of its own.
struct KeptTask {
  std::function<void()> work;
  std::function<void()> then;
};

// Runs `task` on the kept thread that last came to wait for work, or on a new one; false when the system
// gives no thread. The last to wait has its heap and stack at hand, and those that wait longest end first.
bool run_on_kept_thread(KeptTask task);

}  // namespace quillex::foundation
