#pragma once

// The application's client of the account part of the account service: signing a device in, making an
// account, the forgotten-password code, password and address changes, the account, its devices and the
// deletion of the account. One call is one blocking HTTPS request through the given transport (the libcurl
// transport, whose certificate checks stay on); it keeps nothing between calls, retries nothing and never
// logs: a token or password is never written anywhere but into its request. Every failure is a
// `CloudError`: "network" when no answer came, the refusal as `boundary::refusal_of` reads it (the reader
// the core's client of the journals shares), "unexpected" when an accepted answer could not be read. Call
// it off the main thread.
//
//   AccountClient client("https://127.0.0.1:8443/v1", std::nullopt, transport);
//   auto session = client.login("ann@example.org", password, device, std::nullopt);

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillexCore/services/cloud_records.hpp"
#include "services/services.hpp"

namespace quillex::core_services {

template <class T>
using CloudResult = std::expected<T, CloudError>;

class AccountClient {
 public:
  // `base_url`: the API's address, each operation's path appended below it.
  AccountClient(std::string base_url, std::optional<std::string> token, boundary::WebTransport& transport)
      : base_url_(std::move(base_url)), token_(std::move(token)), transport_(transport) {}

  CloudResult<Session> login(std::string_view email, std::string_view password,
                             const DeviceRegistration& device,
                             const std::optional<std::string>& replacing) const;
  CloudResult<Session> sign_up(std::string_view email, std::string_view password, std::string_view lang,
                               const DeviceRegistration& device, bool marketing_consent) const;
  CloudResult<void> forgot_password_code(std::string_view email) const;
  CloudResult<void> verify_password_code(std::string_view email, std::string_view code) const;
  CloudResult<Session> reset_password(std::string_view email, std::string_view code,
                                      std::string_view password, const DeviceRegistration& device) const;
  CloudResult<void> change_password(std::string_view current, std::string_view password) const;
  CloudResult<void> email_change_code(std::string_view email, std::string_view password) const;
  CloudResult<Account> change_email(std::string_view email, std::string_view code) const;
  CloudResult<Account> get_account() const;
  CloudResult<std::vector<AccountDevice>> list_devices() const;
  CloudResult<void> remove_device(std::string_view id) const;
  CloudResult<void> deletion_code() const;
  CloudResult<void> delete_account(std::string_view code) const;

  // The service's clock as the `Date` of the last answer told it, in milliseconds since 1970; none before an
  // answer, or when its `Date` was missing or unreadable.
  std::optional<std::int64_t> service_date() const { return service_date_; }

 private:
  // The answer's body when its status is `accepted`.
  CloudResult<std::string> request(std::string_view method, std::string_view path,
                                   const std::optional<json::Value>& body, std::uint16_t accepted) const;

  std::string base_url_;
  std::optional<std::string> token_;
  boundary::WebTransport& transport_;
  mutable std::optional<std::int64_t> service_date_;
};

}  // namespace quillex::core_services
