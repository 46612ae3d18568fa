/*
 * Reads the account service's JSON into plain records and writes device records back as JSON. A
 * reader checks every required member before it gives out a record, so callers get a complete one
 * or none, never one partly filled. `read_session` builds on `read_account` and the portable
 * layer's `read_device`, and fails when either does.
 */
#include "QuillexCore/services/cloud_records.hpp"

#include <cmath>

namespace quillex::core_services {

namespace {

namespace members = boundary::members;

// A whole number that a signed 64-bit integer holds exactly.
std::optional<std::int64_t> required_integer(const json::Read& object, std::string_view key) {
  const json::Read* found = members::present(object, key);
  const std::optional<double> number = found ? found->as_number() : std::nullopt;
  // JSON numbers arrive as doubles, and converting one outside the 64-bit range is undefined. The
  // limit lies just under 2^63, about 9.22e18. So 3.0 gives 3, while 3.5 fails the `trunc` test
  // and 1e19 the range test; a NaN is unequal to itself and fails the first.
  if (!number || std::trunc(*number) != *number || std::fabs(*number) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

}  // namespace

std::optional<Account> read_account(const json::Read& value) {
  if (!value.as_object()) return std::nullopt;
  Account account;
  auto email = members::text(value, "email");
  auto lang = members::text(value, "lang");
  auto limit = required_integer(value, "deviceLimit");
  auto created_at = members::text(value, "createdAt");
  if (!email || !lang || !limit || !created_at) return std::nullopt;
  // These two may be absent, which leaves the field empty; only a member of the wrong type fails
  // the whole account.
  if (!members::optional(value, "deviceOverLimit", account.device_over_limit, members::flag) ||
      !members::optional(value, "appAccountToken", account.app_account_token, members::text)) {
    return std::nullopt;
  }
  // All or nothing: without "images" the field stays empty, but once it is there all three of its
  // members must be readable. The object test comes before each lookup, so a text or number in its
  // place also gives none.
  if (const json::Read* images = members::present(value, "images")) {
    auto used = images->as_object() ? required_integer(*images, "usedBytes") : std::nullopt;
    auto ceiling = images->as_object() ? required_integer(*images, "limitBytes") : std::nullopt;
    auto full = images->as_object() ? members::flag(*images, "full") : std::nullopt;
    if (!used || !ceiling || !full) return std::nullopt;
    account.images = ImagesUse{*used, *ceiling, *full};
  }
  // The texts are moved out only now, after the last check that can fail.
  account.email = std::move(*email);
  account.lang = std::move(*lang);
  account.device_limit = *limit;
  account.created_at = std::move(*created_at);
  return account;
}

std::optional<Session> read_session(const json::Read& value) {
  if (!value.as_object()) return std::nullopt;
  auto token = members::text(value, "token");
  const json::Read* account = members::present(value, "account");
  const json::Read* device = members::present(value, "device");
  if (!token || !account || !device) return std::nullopt;
  auto read_account_of = read_account(*account);
  auto read_device_of = read_device(*device);
  // A token is not handed on without its account and device, even when the token itself was
  // readable.
  if (!read_account_of || !read_device_of) return std::nullopt;
  return Session{std::move(*token), std::move(*read_account_of), std::move(*read_device_of)};
}

// The "device" member of the sign-in, sign-up and password reset bodies. The three texts go out as
// they are, empty ones included.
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
