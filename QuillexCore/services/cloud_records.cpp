#include "QuillexCore/services/cloud_records.hpp"

#include <cmath>

namespace quillex::core_services {

namespace {

// A member that must be there, of its type. `present` is false for a missing or null member.
const json::Read* member(const json::Read& object, std::string_view key) {
  const json::Read* found = object.get(key);
  return found && !found->is_null() ? found : nullptr;
}

std::optional<std::string> required_text(const json::Read& object, std::string_view key) {
  const json::Read* found = member(object, key);
  if (!found || !found->as_string()) return std::nullopt;
  return *found->as_string();
}

std::optional<bool> required_bool(const json::Read& object, std::string_view key) {
  const json::Read* found = member(object, key);
  return found ? found->as_bool() : std::nullopt;
}

// A whole number that a signed 64-bit integer holds exactly.
std::optional<std::int64_t> required_integer(const json::Read& object, std::string_view key) {
  const json::Read* found = member(object, key);
  const std::optional<double> number = found ? found->as_number() : std::nullopt;
  if (!number || std::trunc(*number) != *number || std::fabs(*number) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

// An optional member: absent or null is fine (none), another type spoils the record (false).
template <class T, class Reader>
bool optional_member(const json::Read& object, std::string_view key, std::optional<T>& into, Reader read) {
  if (!member(object, key)) return true;
  into = read(object, key);
  return into.has_value();
}

}  // namespace

std::string CloudError::detail() const {
  std::string text = code;
  if (status > 0) text += " (HTTP " + std::to_string(status) + ")";
  if (message) text += ", " + *message;
  return text;
}

std::optional<AccountDevice> read_device(const json::Read& value) {
  if (!value.as_object()) return std::nullopt;
  AccountDevice device;
  auto id = required_text(value, "id");
  auto name = required_text(value, "name");
  auto platform = required_text(value, "platform");
  auto created_at = required_text(value, "createdAt");
  auto current = required_bool(value, "current");
  if (!id || !name || !platform || !created_at || !current) return std::nullopt;
  if (!optional_member(value, "lastSyncAt", device.last_sync_at, required_text)) return std::nullopt;
  device.id = std::move(*id);
  device.name = std::move(*name);
  device.platform = std::move(*platform);
  device.created_at = std::move(*created_at);
  device.current = *current;
  return device;
}

std::optional<Account> read_account(const json::Read& value) {
  if (!value.as_object()) return std::nullopt;
  Account account;
  auto email = required_text(value, "email");
  auto lang = required_text(value, "lang");
  auto limit = required_integer(value, "deviceLimit");
  auto created_at = required_text(value, "createdAt");
  if (!email || !lang || !limit || !created_at) return std::nullopt;
  if (!optional_member(value, "deviceOverLimit", account.device_over_limit, required_bool) ||
      !optional_member(value, "appAccountToken", account.app_account_token, required_text)) {
    return std::nullopt;
  }
  if (const json::Read* images = member(value, "images")) {
    auto used = images->as_object() ? required_integer(*images, "usedBytes") : std::nullopt;
    auto ceiling = images->as_object() ? required_integer(*images, "limitBytes") : std::nullopt;
    auto full = images->as_object() ? required_bool(*images, "full") : std::nullopt;
    if (!used || !ceiling || !full) return std::nullopt;
    account.images = ImagesUse{*used, *ceiling, *full};
  }
  account.email = std::move(*email);
  account.lang = std::move(*lang);
  account.device_limit = *limit;
  account.created_at = std::move(*created_at);
  return account;
}

std::optional<Session> read_session(const json::Read& value) {
  if (!value.as_object()) return std::nullopt;
  auto token = required_text(value, "token");
  const json::Read* account = member(value, "account");
  const json::Read* device = member(value, "device");
  if (!token || !account || !device) return std::nullopt;
  auto read_account_of = read_account(*account);
  auto read_device_of = read_device(*device);
  if (!read_account_of || !read_device_of) return std::nullopt;
  return Session{std::move(*token), std::move(*read_account_of), std::move(*read_device_of)};
}

std::optional<std::vector<AccountDevice>> read_device_list(const json::Read& value) {
  const json::Read* listed = value.as_object() ? member(value, "devices") : nullptr;
  if (!listed || !listed->as_array()) return std::nullopt;
  std::vector<AccountDevice> devices;
  for (const json::Read& item : *listed->as_array()) {
    auto device = read_device(item);
    if (!device) return std::nullopt;
    devices.push_back(std::move(*device));
  }
  return devices;
}

std::optional<CloudError> read_error_body(const json::Read& value) {
  const json::Read* detail = value.as_object() ? member(value, "error") : nullptr;
  if (!detail || !detail->as_object()) return std::nullopt;
  auto code = required_text(*detail, "code");
  if (!code) return std::nullopt;
  CloudError error = CloudError::of(*code, 0);
  if (!optional_member(*detail, "message", error.message, required_text)) return std::nullopt;
  if (member(*detail, "devices")) {
    error.devices = read_device_list(*detail);
    if (!error.devices) return std::nullopt;
  }
  return error;
}

json::Value registration_json(const DeviceRegistration& device) {
  return json::object({{"id", json::Value(device.id)},
                       {"name", json::Value(device.name)},
                       {"platform", json::Value(device.platform)}});
}

json::Value device_json(const AccountDevice& device) {
  json::Object members{{"id", json::Value(device.id)},
                       {"name", json::Value(device.name)},
                       {"platform", json::Value(device.platform)},
                       {"createdAt", json::Value(device.created_at)},
                       {"current", json::Value(device.current)}};
  if (device.last_sync_at) members.emplace("lastSyncAt", json::Value(*device.last_sync_at));
  return json::Value(std::move(members));
}

}  // namespace quillex::core_services
