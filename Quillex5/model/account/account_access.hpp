#pragma once

// How this device comes into an account: signing in (with the devices of a full account, one of which it may
// replace), making an account, and a forgotten password reset with a mailed code. Each new session goes to
// the session part, which keeps it; a failed sign-in keeps its sentence and the devices refused. Main thread
// only.
//
//   access.sign_in("ann@example.org", password, std::nullopt, [&] { … access.sign_in_error() … });
//   auto token = access.observe([&](AccessChanges changed) { … access.signing_in() … });

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quillex5/model/account/account_session.hpp"

namespace quillex::app {

// `Signing`: a sign-in began or ended, with its error; `Refused`: the devices of a full account.
enum class AccessChange { Signing, Refused };
using AccessChanges = Changes<AccessChange>;

class AccountAccess final : public Noticed<AccessChange> {
 public:
  using Done = AccountSession::Done;

  AccountAccess(const AccountContext& context, AccountSession& session);

  const std::optional<std::string>& sign_in_error() const { return sign_in_error_; }
  bool signing_in() const { return signing_in_ > 0; }
  const std::vector<AccountDevice>& refused_devices() const { return refused_devices_; }
  // Whether this device has collections of its own, as the library answers it.
  bool holds_collections() const;
  // Whether signing in with the typed address would join this device's collections to another account.
  bool is_another_account(std::string_view typed) const;

  // The outcome is in `sign_in_error`, `refused_devices` and the session; `done` runs after.
  void sign_in(std::string address, std::string password, std::optional<std::string> replacing,
               std::function<void()> done = {});
  void sign_up(std::string address, std::string password, Done done);
  void reset_password(std::string address, std::string code, std::string password, Done done);
  void request_password_code(std::string address, Done done);
  void verify_password_code(std::string address, std::string code, Done done);

  // "fr" when the interface language is French, else "en".
  static std::string service_language();
  // This device as it registers: its id, the computer's name cut to 64 characters ("Linux" without one).
  static DeviceRegistration registration_of(const std::string& device_id, std::string_view computer_name);

 private:
  // A new session kept, or the error to give back.
  std::optional<CloudError> kept(const core_services::CloudResult<Session>& session);

  const AccountContext& context_;
  AccountSession& session_;
  std::optional<std::string> sign_in_error_;
  int signing_in_ = 0;
  std::vector<AccountDevice> refused_devices_;
};

}  // namespace quillex::app
