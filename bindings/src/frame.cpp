/*
 * Turns the core's startup checks and call statuses into C++ control flow: most bad statuses are
 * thrown as a BindingError, while a core that fails its startup check ends the process with a
 * message on stderr. ensureCoreInitialized must have passed before the call tables can be relied
 * on, since it installs them itself after the check. checkCallStatus then reads the status a call
 * left behind.
 */
#include "quillex/bridge/frame.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::bridge {

namespace {

[[noreturn]] void stop(std::string_view message) {
  // A string_view need not end in a null character, so the length is passed as the precision.
  std::fprintf(stderr, "Fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

std::string message_of(CoreBuffer buffer) {
  if (buffer.length == 0) return "The core panicked without a message";
  if (buffer.data == nullptr) return {};
  return {reinterpret_cast<const char*>(buffer.data), static_cast<std::size_t>(buffer.length)};
}

}  // namespace

StartupCheckResult check_startup(std::uint32_t (*contract_version)(), std::uint32_t expected_version,
                                 const std::vector<ExpectedChecksum>& expected) {
  // The version is compared first, so on a mismatch no checksum function is called.
  if (contract_version() != expected_version) return StartupCheckResult::contractVersionMismatch;
  for (const ExpectedChecksum& item : expected) {
    if (item.checksum() != item.expected) return StartupCheckResult::checksumMismatch;
  }
  return StartupCheckResult::ok;
}

void stop_for(StartupCheckResult result) {
  switch (result) {
    case StartupCheckResult::ok:
      std::abort();
    case StartupCheckResult::contractVersionMismatch:
      stop("QuillexBridge: contract version mismatch: try cleaning and rebuilding your project");
    case StartupCheckResult::checksumMismatch:
      stop("QuillexBridge: API checksum mismatch: try cleaning and rebuilding your project");
  }
  std::abort();
}

void stop_on(const BindingError& error) { stop(error.what()); }

void ensureCoreInitialized() {
  static std::once_flag once;
  static StartupCheckResult result = StartupCheckResult::ok;
  // Concurrent callers wait here until the first has finished, so the read of result below sees
  // its final value. A failed check is remembered, not tried again.
  std::call_once(once, [] {
    result = check_startup(quillex_core_contract_version, expected_contract_version, expected_checksums());
    if (result == StartupCheckResult::ok) install_call_tables();
  });
  if (result != StartupCheckResult::ok) stop_for(result);
}

void checkCallStatus(CallStatus& status, void (*raise)(CoreBuffer)) {
  switch (status.code) {
    case 0:
      return;
    case 1:
      if (raise != nullptr) raise(status.error);
      buffer_free(status.error);
      throw BindingError(BindingError::Case::unexpectedCallError);
    case 2: {
      // The text is copied out before the buffer holding it is freed.
      std::string message = message_of(status.error);
      buffer_free(status.error);
      throw BindingError::corePanic(std::move(message));
    }
    case 3:
      stop("Cancellation not supported yet");
    default:
      throw BindingError(BindingError::Case::unexpectedCallStatusCode);
  }
}

}  // namespace quillex::bridge
