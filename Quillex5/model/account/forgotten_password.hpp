#pragma once

// The connect dialog's forgotten password: the address typed in the dialog, then the code mailed to it,
// checked as soon as it is complete, then the new password, which connects the device. The code, its
// failure and its check are this part's; the typed address and password, the step and the one request at a
// time are the dialog's, whose operations it calls. It also says which field of its steps should have the
// keyboard: a view moves the focus only when the count of asks has grown, never on a mere refresh. Main
// thread only.
//
//   flow.forgotten().send_code();            // the code step, once the service has sent it
//   flow.forgotten().set_code("123456");     // checked at once
//   flow.forgotten().save_new_password();

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Quillex5/model/observation.hpp"

namespace quillex::app {

class ConnectFlow;

// `Code`: the code, its failure or its check; `Focus`: a field asked for the keyboard.
enum class ForgottenChange { Code, Focus };
using ForgottenChanges = Changes<ForgottenChange>;

class ForgottenPassword final : public Noticed<ForgottenChange> {
 public:
  enum class Focus { none, code, new_password };

  explicit ForgottenPassword(ConnectFlow& flow) : flow_(flow) {}

  const std::string& code() const { return code_; }
  const std::optional<std::string>& code_failure() const { return code_failure_; }
  bool code_verified() const { return code_verified_; }
  bool checking_code() const { return checking_code_; }
  // The field a step last asked to have the keyboard, and how many times a step asked.
  Focus focus() const { return focus_; }
  std::uint64_t focus_asked() const { return focus_asked_; }

  // Keeps the digits only, cut to the code's length; a complete code on the code step is checked at once.
  void set_code(std::string_view typed);
  bool can_send_code() const;
  void send_code();
  void resend_code();
  void use_another_address();
  bool can_save_new_password() const;
  void save_new_password();
  // The sentences about the code, with `code` where they show a sample code.
  std::string code_intro(std::string_view code) const;
  std::string code_sent(std::string_view code) const;
  // Shows the code step as once the service accepted the code (the screenshot tool's pictures).
  void show_code_verified();
  // The code step is shown: the field it needs has the keyboard.
  void entered();
  // Back at the sign-in: the code and what was said of it go.
  void forget();

 private:
  void check_code();
  void ask_focus(Focus focus);

  ConnectFlow& flow_;
  std::string code_;
  std::optional<std::string> code_failure_;
  bool code_verified_ = false;
  bool checking_code_ = false;
  Focus focus_ = Focus::none;
  std::uint64_t focus_asked_ = 0;
};

}  // namespace quillex::app
