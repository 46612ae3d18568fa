#pragma once

// Where the account lives and what it allows, as the application reads it. The account limits come from the
// service's contract among the shared documents ("x-limits" under "info"); the service's address is the
// "cloudURL" setting (a launch argument `-cloudURL https://127.0.0.1:8443/v1` for one launch) or else the
// contract's first HTTPS server. The shipped contract's HTTPS server is a placeholder (a host under
// ".invalid"): with it and no setting there is no account service, and every account operation answers so.
// A "cloudAuthority" setting names a PEM file whose certificate authority alone the account's transport
// trusts (a development service's or a test's); certificates are always verified.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "QuillexCore/platform/app_settings.hpp"
#include "services/services.hpp"

namespace quillex::app::cloud_config {

inline constexpr std::string_view address_key = "cloudURL";
inline constexpr std::string_view authority_key = "cloudAuthority";

struct AccountLimits {
  std::int64_t code_digits = 0;
  std::int64_t code_ttl_minutes = 0;
  std::int64_t password_min_length = 0;
  std::int64_t password_max_length = 0;
  std::int64_t sync_stamp_minutes = 0;
  // The largest difference between this device's clock and the service's left uncorrected.
  std::int64_t clock_skew_tolerance_seconds = 0;
  bool operator==(const AccountLimits&) const = default;
};

// The longest wait before the next pass that a service's Retry-After plans: a longer one, a service's mistake
// or a hostile one, is held to it, so that no wait overflows the clock into a retry at once.
inline constexpr std::int64_t longest_wait_seconds = 86'400;

// The limits of a contract's text; none when one of them is missing or not a whole number.
std::optional<AccountLimits> limits_of_contract(std::string_view contract);
// The first server of a contract whose address is HTTPS, in the contract's order; none when it has none.
std::optional<std::string> https_server_of_contract(std::string_view contract);

// The embedded contract's limits and HTTPS server, read at first use; without them the application stops.
const AccountLimits& account_limits();
const std::string& contract_address();

// The address of the account service's API; none when no service is configured.
std::optional<std::string> service_address(const core_services::Preferences& defaults);
// The transport of the account's requests: the libcurl transport over the system's trust store, or over the
// one authority of the "cloudAuthority" file; the same one for the same authority throughout the process.
// None when that file cannot be read.
std::shared_ptr<boundary::WebTransport> account_transport(const core_services::Preferences& defaults);

}  // namespace quillex::app::cloud_config
