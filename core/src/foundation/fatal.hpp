#pragma once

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

}  // namespace quillex
