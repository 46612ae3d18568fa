#pragma once

// The frame of every call from the application into the core: the start-up check (once per process, before
// anything crosses), a fresh status, the call itself, and the examination of the status.

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quillex.h"
#include "quillex/bridge/codec.hpp"

namespace quillex::bridge {

// Marks the constructor of a handle class that adopts the reference a handle names.
struct UnsafeFromHandle {};

enum class StartupCheckResult : std::uint8_t { ok, contractVersionMismatch, checksumMismatch };

// One item of the interface as the bindings were built: its name, the core's checksum function and the
// value the bindings expect of it.
struct ExpectedChecksum {
  std::string_view name;
  std::uint16_t (*checksum)();
  std::uint16_t expected;
};

// Compares the core's contract version, then each checksum in order, stopping at the first difference.
StartupCheckResult check_startup(std::uint32_t (*contract_version)(), std::uint32_t expected_version,
                                 const std::vector<ExpectedChecksum>& expected);

// The stop that a failed start-up check causes at the first call.
[[noreturn]] void stop_for(StartupCheckResult result);
// The stop of an operation that declares no error, on a failure of the bindings.
[[noreturn]] void stop_on(const BindingError& error);

// Runs the start-up check once per process (other threads wait for it), then installs the call tables of
// the application's services, and stops the program unless the check passed. Every checked call makes this
// test first, so no service handle reaches the core before its table.
void ensureCoreInitialized();

// Returns normally for code 0 only. `raise` throws the declared error read from the error buffer; without
// one, code 1 is `unexpectedCallError`.
void checkCallStatus(CallStatus& status, void (*raise)(CoreBuffer));

// The checked call of an operation that declares an error: `raise` is that error's raising lift, and
// `call` receives the status and returns the entry point's raw result.
template <class Call>
auto callCoreWithError(void (*raise)(CoreBuffer), Call&& call) {
  ensureCoreInitialized();
  CallStatus status{0, {0, 0, nullptr}};
  if constexpr (std::is_void_v<decltype(call(&status))>) {
    call(&status);
    checkCallStatus(status, raise);
  } else {
    auto raw = call(&status);
    checkCallStatus(status, raise);
    return raw;
  }
}

// The same for an operation without an error type.
template <class Call>
auto callCore(Call&& call) {
  return callCoreWithError(nullptr, std::forward<Call>(call));
}

}  // namespace quillex::bridge
