#pragma once

// `CloudError`, a refusal of the account service or the lack of an answer, and the one reader of the
// service's error answers, shared by the core's client of the journals and images and the application's
// client of the account. An error answer is outside input: whatever its body and headers it gives a
// `CloudError`, never a failure of its own.
//
//   if (answer.status != accepted) return std::unexpected(refusal_of(answer));
//
// A refusal's reading, by one rule for both clients:
// - code: the body's `error.code` when the body is a JSON object whose "error" is an object and whose "code"
//   is a JSON text (the empty one included); "unexpected" otherwise (an HTML page, an empty body, `{}`).
// - message and devices: that same `error`'s "message" when it is a text, its "devices" when they read as
//   a device list; a member of another type is left out and never spoils the code, which alone decides.
// - status: the answer's. Retry-After: the first header of that name in any ASCII case, its value trimmed
//   of white space and read as a signed 64-bit decimal (see `retry_after_seconds`).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "services/services.hpp"

namespace quillex::boundary {

// A device of the account, as a "device_limit" refusal and the device list give it.
struct AccountDevice {
  std::string id;
  std::string name;
  std::string platform;
  std::string created_at;
  std::optional<std::string> last_sync_at;
  bool current = false;
  bool operator==(const AccountDevice&) const = default;
};

// Besides the service's codes the clients make "network" (no answer came, status 0) and "unexpected" (an
// answer they cannot read); the core also makes "damaged" (a body that fails its digest or name check),
// "journal_unreadable", "snapshot_missing" and "batch_too_large".
struct CloudError {
  static constexpr std::string_view network = "network";
  static constexpr std::string_view unexpected = "unexpected";

  std::string code;
  // The HTTP status of the answer; 0 when none came.
  std::int64_t status = 0;
  // The seconds the service asked to wait.
  std::optional<std::int64_t> retry_after;
  // What the service or the system said, in English: for support only, never shown as such and never used
  // to decide anything.
  std::optional<std::string> message;
  // The account's devices, carried by a "device_limit" refusal of a sign-in whose password was right.
  std::optional<std::vector<AccountDevice>> devices;

  static CloudError of(std::string_view code, std::int64_t status) {
    return {std::string(code), status, {}, {}, {}};
  }

  // The code; " (HTTP status)" when the status is above 0; ", message" when there is one.
  std::string detail() const;
  std::string display() const { return detail(); }

  bool operator==(const CloudError&) const = default;
};

// The value of the first header of that name, names compared with ASCII letters in either case and every
// other byte exactly; nothing when no header has it.
std::optional<std::string_view> header(std::span<const CloudHeader> headers, std::string_view name);
std::optional<std::string_view> header(std::span<const WebHeader> headers, std::string_view name);

// The seconds of a Retry-After value: trimmed of white space (" \t\r\n\f\v") at both ends, then an
// optional "+" or "-" and decimal digits, nothing else, within 64 bits. An HTTP date, a fraction, an empty
// value or an overflow give nothing.
std::optional<std::int64_t> retry_after_seconds(std::string_view value);

// The refusal that an answer outside the accepted statuses stands for.
CloudError refusal_of(const CloudResponse& answer);
CloudError refusal_of(const WebResponse& answer);

// The code, message and devices of an error body, status 0 and no wait; nothing without a text code.
std::optional<CloudError> read_error_body(const json::Read& value);

// A device of an answer; nothing when a required member is missing, null or of another type.
std::optional<AccountDevice> read_device(const json::Read& value);
// The "devices" of a device list, or of a refusal's error; nothing when one of them does not read.
std::optional<std::vector<AccountDevice>> read_device_list(const json::Read& value);

// The rules by which the members of the account service's records are read: a member that is missing or
// null is absent; present, it must be of its field's type.
namespace members {

// The member, or nothing when it is missing or null.
const json::Read* present(const json::Read& object, std::string_view key);
std::optional<std::string> text(const json::Read& object, std::string_view key);
std::optional<bool> flag(const json::Read& object, std::string_view key);

// An optional member: absent is fine (`into` stays none), present it must read (false when it does not).
template <class T, class Reader>
bool optional(const json::Read& object, std::string_view key, std::optional<T>& into, Reader read) {
  if (!present(object, key)) return true;
  into = read(object, key);
  return into.has_value();
}

}  // namespace members

}  // namespace quillex::boundary
