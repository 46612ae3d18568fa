#pragma once

// The connect dialog's steps without their widgets: sign in (with the question before joining this
// device's collections to another account), the devices of a full account, sign up and the account ready,
// the forgotten password (the address, then the mailed code checked as soon as it is complete, then the new
// password), and the moves to the change of address and to the review of the first pass. All steps share the
// typed address, password and code; one account request runs at a time (`busy`), a failed one keeps what was
// typed and gives its sentence. Every request goes through the account object. Main thread only.
//
//   auto flow = ConnectFlow::make(cloud);
//   flow->dismiss = [&] { sheet.close(); };
//   flow->set_address("ann@example.org"); flow->set_password(typed); flow->submit_sign_in();

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/observation.hpp"

namespace quillex::app {

class ConnectFlow final : public std::enable_shared_from_this<ConnectFlow> {
 public:
  enum class Step { sign_in, full, sign_up, ready, forgot_address, forgot_code, change_address, review };
  enum class Focus { none, code, new_password };

  static std::shared_ptr<ConnectFlow> make(std::shared_ptr<CloudSync> cloud);
  explicit ConnectFlow(std::shared_ptr<CloudSync> cloud);

  // Told after every change of what the dialog shows.
  Observers changed;
  // Closes the sheet.
  std::function<void()> dismiss;
  // Asked before a sign-in would join this device's collections to another account: true to go on.
  std::function<bool(const std::string& address)> confirm_switch;

  Step step() const { return step_; }
  const std::string& address() const { return address_; }
  const std::string& password() const { return password_; }
  const std::string& code() const { return code_; }
  bool shows() const { return shows_; }
  const std::optional<std::string>& failure() const { return failure_; }
  const std::optional<std::string>& code_failure() const { return code_failure_; }
  bool code_verified() const { return code_verified_; }
  bool checking_code() const { return checking_code_; }
  // The field a step last asked to have the keyboard, and how many times a step asked: a view moves the focus
  // only when the count has grown, never on a mere refresh.
  Focus focus() const { return focus_; }
  std::uint64_t focus_asked() const { return focus_asked_; }
  bool existing() const { return existing_; }
  bool busy() const { return busy_; }
  const CloudSync& cloud() const { return *cloud_; }
  const std::shared_ptr<CloudSync>& cloud_object() const { return cloud_; }

  void set_address(std::string typed);
  void set_password(std::string typed);
  // Keeps the digits only, cut to the code's length; a complete code on the code step is checked at once.
  void set_code(std::string_view typed);
  void set_shows(bool shows);

  // Once, when the dialog comes on screen: the last address after a session ended, the pending review.
  void appeared();
  void go(Step step);
  void go_keeping_password(Step step);
  void back_to_sign_in();

  // The sign-in step.
  bool signed_in() const { return cloud_->email().has_value(); }
  std::string sign_in_title() const;
  std::optional<std::string> sign_in_lead() const;
  bool can_sign_in() const;
  void submit_sign_in();
  // Signs in, replacing a device of a full account when given.
  void sign_in(std::optional<std::string> replacing);

  // Sign-up and the account ready.
  bool can_create() const;
  void create_account();
  std::optional<std::string> ready_address() const;

  // The forgotten password.
  bool can_send_code() const;
  void send_code();
  void resend_code();
  void use_another_address();
  bool can_save_new_password() const;
  void save_new_password();
  // The sentences about the code, with `code` where they show a sample code.
  std::string forgot_code_intro(std::string_view code) const;
  std::string forgot_code_sent(std::string_view code) const;
  // Shows the code step as once the service accepted the code (the screenshot tool's pictures).
  void show_code_verified();

  // The review's two ends.
  void review_finished();
  void review_cancelled();

 private:
  using Finish = std::function<void(std::optional<CloudError>)>;
  // One account request: refused while another runs; its error, when it ends with one, becomes `failure`.
  void run(std::function<void(Finish)> request);
  void check_code();
  void ask_focus(Focus focus);
  void finish();
  void tell() { changed.notify(); }

  std::shared_ptr<CloudSync> cloud_;
  Step step_ = Step::sign_in;
  std::string address_;
  std::string password_;
  std::string code_;
  bool shows_ = false;
  std::optional<std::string> failure_;
  std::optional<std::string> code_failure_;
  bool code_verified_ = false;
  bool checking_code_ = false;
  Focus focus_ = Focus::none;
  std::uint64_t focus_asked_ = 0;
  bool existing_ = false;
  bool busy_ = false;
  std::optional<Step> review_then_;
};

}  // namespace quillex::app
