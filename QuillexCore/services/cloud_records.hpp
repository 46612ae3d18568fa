#pragma once

// The records of the account service's account part as the application reads and writes them. Answers are
// outside input, read leniently in one way only: members a record does not hold are ignored. A required
// member that is missing or null, or any member of another JSON type than its field, makes the whole answer
// unreadable (none). Instants stay texts. `CloudError`, the one error of the account operations, the device
// it carries and the reading of a refusal are the portable layer's, which the core's client reads by too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "json/value.hpp"
#include "services/cloud_error.hpp"

namespace quillex::core_services {

using boundary::AccountDevice;
using boundary::CloudError;
using boundary::read_device;
using boundary::read_device_list;
using boundary::read_error_body;

// How a device registers itself when it signs in, makes an account or resets its password.
struct DeviceRegistration {
  std::string id;
  std::string name;
  std::string platform;
  bool operator==(const DeviceRegistration&) const = default;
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

std::optional<Account> read_account(const json::Read& value);
std::optional<Session> read_session(const json::Read& value);

json::Value registration_json(const DeviceRegistration& device);
// A device written back: "lastSyncAt" left out when there is none.
json::Value device_json(const AccountDevice& device);

}  // namespace quillex::core_services
