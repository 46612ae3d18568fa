// The forgotten password: the code sent to the typed address, checked as soon as it is complete, then the
// new password saved, which connects the device.
#include "Quillex5/model/account/forgotten_password.hpp"

#include "Quillex5/model/account/account_forms.hpp"
#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/account/connect_flow.hpp"
#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

using Step = ConnectFlow::Step;

void ForgottenPassword::set_code(std::string_view typed) {
  std::string kept = account_forms::code_kept(typed);
  if (kept == code_) return;
  code_ = std::move(kept);
  if (!code_.empty()) code_failure_.reset();
  notices_.note(ForgottenChange::Code);
  if (account_forms::code_complete(code_) && flow_.step() == Step::forgot_code) check_code();
}

void ForgottenPassword::ask_focus(Focus focus) {
  focus_ = focus;
  ++focus_asked_;
  notices_.note(ForgottenChange::Focus);
}

bool ForgottenPassword::can_send_code() const {
  return account_forms::looks_like_address(flow_.address()) && !flow_.busy();
}

void ForgottenPassword::send_code() {
  if (!account_forms::looks_like_address(flow_.address())) return;
  flow_.request([this, weak = flow_.weak_from_this()](ConnectFlow::Finish done) {
    flow_.cloud()->access().request_password_code(account_forms::clean_address(flow_.address()),
                                                  [this, weak, done](std::optional<CloudError> error) {
                                                    if (!weak.lock()) return;
                                                    if (!error) {
                                                      forget();
                                                      flow_.go(Step::forgot_code);
                                                    }
                                                    done(std::move(error));
                                                  });
  });
}

void ForgottenPassword::check_code() {
  if (checking_code_ || code_verified_ || flow_.busy()) return;
  checking_code_ = true;
  code_failure_.reset();
  notices_.note(ForgottenChange::Code);
  flow_.cloud()->access().verify_password_code(
      account_forms::clean_address(flow_.address()), code_,
      [this, weak = flow_.weak_from_this()](std::optional<CloudError> error) {
        if (!weak.lock()) return;
        const NoticeHold held = hold();
        if (error) {
          code_.clear();
          code_failure_ = AccountSession::connect_failure_text(*error);
          ask_focus(Focus::code);
        } else {
          code_verified_ = true;
          ask_focus(Focus::new_password);
        }
        checking_code_ = false;
        notices_.note(ForgottenChange::Code);
      });
}

void ForgottenPassword::resend_code() {
  flow_.request([this, weak = flow_.weak_from_this()](ConnectFlow::Finish done) {
    code_.clear();
    code_failure_.reset();
    notices_.note(ForgottenChange::Code);
    flow_.cloud()->access().request_password_code(
        account_forms::clean_address(flow_.address()), [this, weak, done](std::optional<CloudError> error) {
          if (!weak.lock()) return;
          if (error) {
            code_failure_ = AccountSession::connect_failure_text(*error);
            notices_.note(ForgottenChange::Code);
          } else {
            ask_focus(Focus::code);
          }
          done(std::nullopt);
        });
  });
}

void ForgottenPassword::use_another_address() {
  code_.clear();
  code_failure_.reset();
  notices_.note(ForgottenChange::Code);
  flow_.go_keeping_password(Step::forgot_address);
}

bool ForgottenPassword::can_save_new_password() const {
  return code_verified_ && account_forms::password_fits(flow_.password()) && !flow_.busy();
}

void ForgottenPassword::save_new_password() {
  if (!code_verified_) return ask_focus(Focus::code);
  if (!account_forms::password_fits(flow_.password())) return;
  flow_.request([this, weak = flow_.weak_from_this()](ConnectFlow::Finish done) {
    code_failure_.reset();
    notices_.note(ForgottenChange::Code);
    const std::string address = account_forms::clean_address(flow_.address());
    const std::string password = account_forms::clean_password(flow_.password());
    AccountAccess& access = flow_.cloud()->access();
    access.reset_password(
        address, code_, password,
        [this, weak, done, address, password, &access](std::optional<CloudError> error) {
          if (!weak.lock()) return;
          if (!error) {
            done(std::nullopt);
            flow_.connected();
          } else if (error->code == "device_limit") {
            // The new password is saved; the account has all its devices.
            code_.clear();
            notices_.note(ForgottenChange::Code);
            access.sign_in(address, password, std::nullopt, [this, weak, done, &access] {
              if (!weak.lock()) return;
              flow_.go_keeping_password(access.refused_devices().empty() ? Step::sign_in : Step::full);
              done(std::nullopt);
            });
          } else if (error->code.starts_with("code_")) {
            const NoticeHold held = hold();
            code_.clear();
            code_failure_ = AccountSession::connect_failure_text(*error);
            code_verified_ = false;
            notices_.note(ForgottenChange::Code);
            ask_focus(Focus::code);
            done(std::nullopt);
          } else {
            done(std::move(error));
          }
        });
  });
}

std::string ForgottenPassword::code_intro(std::string_view code) const {
  return phrases::connect_forgot_code_intro(std::to_string(cloud_config::account_limits().code_digits), code);
}

std::string ForgottenPassword::code_sent(std::string_view code) const {
  const auto& limits = cloud_config::account_limits();
  return phrases::filled("connect.forgotCodeSent", {{"email", account_forms::clean_address(flow_.address())},
                                                    {"digits", std::to_string(limits.code_digits)},
                                                    {"code", code},
                                                    {"minutes", std::to_string(limits.code_ttl_minutes)}});
}

void ForgottenPassword::show_code_verified() {
  code_verified_ = true;
  notices_.note(ForgottenChange::Code);
  ask_focus(Focus::new_password);
}

void ForgottenPassword::entered() { ask_focus(code_verified_ ? Focus::new_password : Focus::code); }

void ForgottenPassword::forget() {
  code_.clear();
  code_failure_.reset();
  code_verified_ = false;
  notices_.note(ForgottenChange::Code);
}

}  // namespace quillex::app
