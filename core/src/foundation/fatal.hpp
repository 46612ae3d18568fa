#pragma once

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillex {

// Stops the core on a broken precondition of its own code (never on user data). Outside an entry point of the
// exported interface it ends the process; inside one (while a `StopsAsFailure` lives on the calling thread)
// it throws `Stopped`, which the entry point reports as its unexpected failure.
[[noreturn]] void fatal(std::string_view message);

// What `fatal` throws where a caller has asked to be told instead of the process ending.
class Stopped : public std::runtime_error {
 public:
  explicit Stopped(const std::string& message) : std::runtime_error(message) {}
};

// While one lives, `fatal` on this thread throws `Stopped` instead of ending the process. Nests.
class StopsAsFailure {
 public:
  StopsAsFailure();
  ~StopsAsFailure();
  StopsAsFailure(const StopsAsFailure&) = delete;
  StopsAsFailure& operator=(const StopsAsFailure&) = delete;
};

// The threads that an operation starts for itself stop as failures too: the first stop among them is kept
// and raised again on the thread that waits for them, where the entry point reports it.
class ThreadStops {
 public:
  template <class Work>
  void run(Work&& work) noexcept {
    StopsAsFailure stops;
    try {
      work();
    } catch (const Stopped& stop) {
      keep(stop.what());
    }
  }

  // Stops the calling thread with the first stop kept, if there was one.
  void raise() const;

 private:
  void keep(std::string text) noexcept;

  mutable std::mutex mutex_;
  std::optional<std::string> first_;
};

}  // namespace quillex
