#pragma once

// The account's smaller dialogs without their widgets: the change of address (the new address and the
// password, then the code mailed to the new address, checked as soon as it is complete), the change of
// password, and the account's devices with their removal. Each runs at most one request at a time and keeps
// what was typed after a failure; passwords are sent trimmed and never kept beyond the dialog. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/account/account_session.hpp"
#include "Quillex5/model/observation.hpp"

namespace quillex::app {

class ChangeAddressForm final : public std::enable_shared_from_this<ChangeAddressForm> {
 public:
  explicit ChangeAddressForm(std::shared_ptr<AccountSession> session) : session_(std::move(session)) {}
  Observers changed;
  std::function<void()> dismiss;

  const std::string& address() const { return address_; }
  const std::string& password() const { return password_; }
  const std::string& code() const { return code_; }
  bool shows() const { return shows_; }
  bool code_sent() const { return code_sent_; }
  const std::optional<std::string>& failure() const { return failure_; }
  bool busy() const { return busy_; }

  void set_address(std::string typed);
  void set_password(std::string typed);
  void set_shows(bool shows);
  // Keeps the digits only; a complete code is checked at once.
  void set_code(std::string_view typed);
  bool can_send_code() const;
  void send_code();
  // The footer's sentence of each stage.
  std::string help() const;
  // Shows the second stage as once a code has gone to the address typed (the screenshot tool's pictures).
  void show_code_sent();

 private:
  void perform(std::function<void(AccountSession::Done)> request, std::function<void()> succeeded);

  std::shared_ptr<AccountSession> session_;
  std::string address_;
  std::string password_;
  std::string code_;
  bool shows_ = false;
  bool code_sent_ = false;
  std::optional<std::string> failure_;
  bool busy_ = false;
};

class ChangePasswordForm final : public std::enable_shared_from_this<ChangePasswordForm> {
 public:
  explicit ChangePasswordForm(std::shared_ptr<AccountSession> session) : session_(std::move(session)) {}
  Observers changed;
  std::function<void()> dismiss;

  const std::string& current() const { return current_; }
  const std::string& chosen() const { return chosen_; }
  bool shows() const { return shows_; }
  const std::optional<std::string>& failure() const { return failure_; }
  bool busy() const { return busy_; }

  void set_current(std::string typed);
  void set_chosen(std::string typed);
  void set_shows(bool shows);
  bool can_save() const;
  void save();

 private:
  std::shared_ptr<AccountSession> session_;
  std::string current_;
  std::string chosen_;
  bool shows_ = false;
  std::optional<std::string> failure_;
  bool busy_ = false;
};

class DevicesList final : public std::enable_shared_from_this<DevicesList> {
 public:
  explicit DevicesList(std::shared_ptr<AccountSession> session) : session_(std::move(session)) {}
  Observers changed;

  const std::vector<AccountDevice>& devices() const { return devices_; }
  // "My devices: 2 of 3", or "My devices…" without a known limit.
  std::string title() const;
  // Reads the account's devices (an empty list on any failure).
  void load();
  // Removes a device, then reads the list again; a failed removal leaves the device listed.
  void remove(const std::string& id);

 private:
  std::shared_ptr<AccountSession> session_;
  std::vector<AccountDevice> devices_;
  // Each reading is numbered so that only the latest one to finish is shown.
  std::int64_t readings_ = 0;
  std::int64_t shown_ = 0;
};

}  // namespace quillex::app
