#pragma once

// The records of the account service's account part as the application reads and writes them, and
// `CloudError`, the one error of the account operations. Answers are outside input, read leniently in one way
// only: members a record does not hold are ignored. A required member that is missing or null, or any member
// of another JSON type than its field, makes the whole answer unreadable (none). Instants stay texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "json/value.hpp"

namespace quillex::core_services {

// How a device registers itself when it signs in, makes an account or resets its password.
struct DeviceRegistration {
  std::string id;
  std::string name;
  std::string platform;
  bool operator==(const DeviceRegistration&) const = default;
};

struct AccountDevice {
  std::string id;
  std::string name;
  std::string platform;
  std::string created_at;
  std::optional<std::string> last_sync_at;
  bool current = false;
  bool operator==(const AccountDevice&) const = default;
};

struct ImagesUse {
  std::int64_t used_bytes = 0;
  std::int64_t limit_bytes = 0;
  bool full = false;
  bool operator==(const ImagesUse&) const = default;
};

struct Account {
  std::string email;
  std::string lang;
  std::int64_t device_limit = 0;
  std::optional<bool> device_over_limit;
  std::string created_at;
  std::optional<std::string> app_account_token;
  std::optional<ImagesUse> images;
  bool operator==(const Account&) const = default;
};

// Never logged: its token is a secret.
struct Session {
  std::string token;
  Account account;
  AccountDevice device;
  bool operator==(const Session&) const = default;
};

struct CloudError {
  // No answer came.
  static constexpr std::string_view network = "network";
  // An answer came that could not be read.
  static constexpr std::string_view unexpected = "unexpected";

  std::string code;
  // The HTTP status of the refusal; 0 without an HTTP answer.
  std::int64_t status = 0;
  std::optional<std::int64_t> retry_after;
  std::optional<std::vector<AccountDevice>> devices;
  // The service's English message or the system's description of a failed transfer: for support only,
  // never shown and never used to decide anything.
  std::optional<std::string> message;

  static CloudError of(std::string_view code, std::int64_t status) {
    return {std::string(code), status, {}, {}, {}};
  }
  // The code; " (HTTP status)" when there was a status; ", message" when there is one.
  std::string detail() const;
  bool operator==(const CloudError&) const = default;
};

std::optional<AccountDevice> read_device(const json::Read& value);
std::optional<Account> read_account(const json::Read& value);
std::optional<Session> read_session(const json::Read& value);
// The `devices` of a device list.
std::optional<std::vector<AccountDevice>> read_device_list(const json::Read& value);
// The error of a refusal's body: its code, message and devices; none without a text code.
std::optional<CloudError> read_error_body(const json::Read& value);

json::Value registration_json(const DeviceRegistration& device);
// A device written back: "lastSyncAt" left out when there is none.
json::Value device_json(const AccountDevice& device);

}  // namespace quillex::core_services
