// The connect dialog's steps: sign-in and a full account, sign-up, the forgotten password, the review's ends.
#include "Quillex5/model/account/connect_flow.hpp"

#include "Quillex5/model/account/account_forms.hpp"
#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app {

std::shared_ptr<ConnectFlow> ConnectFlow::make(std::shared_ptr<CloudSync> cloud) {
  return std::make_shared<ConnectFlow>(std::move(cloud));
}

ConnectFlow::ConnectFlow(std::shared_ptr<CloudSync> cloud) : cloud_(std::move(cloud)) {}

void ConnectFlow::set_address(std::string typed) {
  address_ = std::move(typed);
  tell();
}

void ConnectFlow::set_password(std::string typed) {
  password_ = std::move(typed);
  tell();
}

void ConnectFlow::set_code(std::string_view typed) {
  std::string kept = account_forms::code_kept(typed);
  if (kept == code_) return;
  code_ = std::move(kept);
  if (!code_.empty()) code_failure_.reset();
  tell();
  if (account_forms::code_complete(code_) && step_ == Step::forgot_code) check_code();
}

void ConnectFlow::set_shows(bool shows) {
  shows_ = shows;
  tell();
}

void ConnectFlow::appeared() {
  if (address_.empty() && (cloud_->email() || cloud_->sign_out_cause_text()))
    address_ = cloud_->last_address().value_or("");
  if (cloud_->awaiting_review()) step_ = Step::review;
  tell();
}

void ConnectFlow::go(Step step) {
  failure_.reset();
  password_.clear();
  step_ = step;
  if (step == Step::forgot_code) ask_focus(code_verified_ ? Focus::new_password : Focus::code);
  tell();
}

void ConnectFlow::go_keeping_password(Step step) {
  failure_.reset();
  step_ = step;
  tell();
}

void ConnectFlow::back_to_sign_in() {
  code_.clear();
  password_.clear();
  failure_.reset();
  code_failure_.reset();
  code_verified_ = false;
  step_ = Step::sign_in;
  tell();
}

void ConnectFlow::run(std::function<void(Finish)> request) {
  if (busy_) return;
  busy_ = true;
  failure_.reset();
  tell();
  request([weak = weak_from_this()](std::optional<CloudError> error) {
    const auto flow = weak.lock();
    if (!flow) return;
    if (error) flow->failure_ = CloudSync::connect_failure_text(*error);
    flow->busy_ = false;
    flow->tell();
  });
}

void ConnectFlow::ask_focus(Focus focus) {
  focus_ = focus;
  ++focus_asked_;
}

void ConnectFlow::finish() {
  if (dismiss) dismiss();
}

std::string ConnectFlow::sign_in_title() const {
  return phrases::text(signed_in() ? "settings.signInOtherTitle" : "settings.signInTitle");
}

std::optional<std::string> ConnectFlow::sign_in_lead() const {
  if (existing_)
    return phrases::filled("signup.existing", {{"email", account_forms::clean_address(address_)}});
  if (auto cause = cloud_->sign_out_cause_text()) return cause;
  if (!signed_in() && cloud_->holds_collections()) return phrases::text("connect.localCollections");
  return std::nullopt;
}

bool ConnectFlow::can_sign_in() const {
  return !platform_text::trim_whitespace(address_).empty() &&
         !platform_text::trim_whitespace(password_).empty() && !busy_;
}

void ConnectFlow::submit_sign_in() {
  if (platform_text::trim_whitespace(address_).empty() || platform_text::trim_whitespace(password_).empty())
    return;
  const std::string address = account_forms::clean_address(address_);
  if (cloud_->is_another_account(address) && !(confirm_switch && confirm_switch(address))) return;
  sign_in(std::nullopt);
}

void ConnectFlow::sign_in(std::optional<std::string> replacing) {
  run([this, weak = weak_from_this(), replacing = std::move(replacing)](Finish done) {
    cloud_->sign_in(account_forms::clean_address(address_), account_forms::clean_password(password_),
                    replacing, [weak, done] {
                      const auto flow = weak.lock();
                      if (!flow) return;
                      const CloudSync& cloud = *flow->cloud_;
                      if (!cloud.refused_devices().empty()) {
                        flow->step_ = Step::full;
                      } else if (cloud.sign_in_error()) {
                        flow->failure_ = cloud.sign_in_error();
                      } else if (cloud.awaiting_review()) {
                        flow->review_then_.reset();
                        flow->step_ = Step::review;
                      } else {
                        done(std::nullopt);
                        flow->finish();
                        return;
                      }
                      done(std::nullopt);
                    });
  });
}

bool ConnectFlow::can_create() const {
  return account_forms::looks_like_address(address_) && account_forms::password_fits(password_) && !busy_;
}

void ConnectFlow::create_account() {
  if (!account_forms::looks_like_address(address_) || !account_forms::password_fits(password_)) return;
  run([this, weak = weak_from_this()](Finish done) {
    cloud_->sign_up(account_forms::clean_address(address_), account_forms::clean_password(password_),
                    [weak, done](std::optional<CloudError> error) {
                      const auto flow = weak.lock();
                      if (!flow) return;
                      if (!error) {
                        flow->review_then_ = Step::ready;
                        flow->step_ = flow->cloud_->awaiting_review() ? Step::review : Step::ready;
                      } else if (error->code == "account_exists") {
                        flow->existing_ = true;
                        flow->step_ = Step::sign_in;
                        error.reset();
                      }
                      done(std::move(error));
                    });
  });
}

std::optional<std::string> ConnectFlow::ready_address() const {
  if (!cloud_->email()) return std::nullopt;
  return phrases::filled("connect.readyAddress", {{"email", *cloud_->email()}});
}

bool ConnectFlow::can_send_code() const { return account_forms::looks_like_address(address_) && !busy_; }

void ConnectFlow::send_code() {
  if (!account_forms::looks_like_address(address_)) return;
  run([this, weak = weak_from_this()](Finish done) {
    cloud_->request_password_code(account_forms::clean_address(address_),
                                  [weak, done](std::optional<CloudError> error) {
                                    const auto flow = weak.lock();
                                    if (!flow) return;
                                    if (!error) {
                                      flow->code_.clear();
                                      flow->password_.clear();
                                      flow->code_failure_.reset();
                                      flow->code_verified_ = false;
                                      flow->step_ = Step::forgot_code;
                                      flow->ask_focus(Focus::code);
                                    }
                                    done(std::move(error));
                                  });
  });
}

void ConnectFlow::check_code() {
  if (checking_code_ || code_verified_ || busy_) return;
  checking_code_ = true;
  code_failure_.reset();
  tell();
  cloud_->verify_password_code(account_forms::clean_address(address_), code_,
                               [weak = weak_from_this()](std::optional<CloudError> error) {
                                 const auto flow = weak.lock();
                                 if (!flow) return;
                                 if (error) {
                                   flow->code_.clear();
                                   flow->code_failure_ = CloudSync::connect_failure_text(*error);
                                   flow->ask_focus(Focus::code);
                                 } else {
                                   flow->code_verified_ = true;
                                   flow->ask_focus(Focus::new_password);
                                 }
                                 flow->checking_code_ = false;
                                 flow->tell();
                               });
}

void ConnectFlow::resend_code() {
  if (busy_) return;
  busy_ = true;
  failure_.reset();
  code_.clear();
  code_failure_.reset();
  tell();
  cloud_->request_password_code(account_forms::clean_address(address_),
                                [weak = weak_from_this()](std::optional<CloudError> error) {
                                  const auto flow = weak.lock();
                                  if (!flow) return;
                                  if (error)
                                    flow->code_failure_ = CloudSync::connect_failure_text(*error);
                                  else
                                    flow->ask_focus(Focus::code);
                                  flow->busy_ = false;
                                  flow->tell();
                                });
}

void ConnectFlow::use_another_address() {
  code_.clear();
  failure_.reset();
  code_failure_.reset();
  step_ = Step::forgot_address;
  tell();
}

bool ConnectFlow::can_save_new_password() const {
  return code_verified_ && account_forms::password_fits(password_) && !busy_;
}

void ConnectFlow::save_new_password() {
  if (!code_verified_) {
    ask_focus(Focus::code);
    tell();
    return;
  }
  if (!account_forms::password_fits(password_)) return;
  run([this, weak = weak_from_this()](Finish done) {
    code_failure_.reset();
    const std::string address = account_forms::clean_address(address_);
    const std::string password = account_forms::clean_password(password_);
    cloud_->reset_password(
        address, code_, password, [weak, done, address, password](std::optional<CloudError> error) {
          const auto flow = weak.lock();
          if (!flow) return;
          if (!error) {
            done(std::nullopt);
            if (flow->cloud_->awaiting_review()) {
              flow->review_then_.reset();
              flow->step_ = Step::review;
              flow->tell();
            } else {
              flow->finish();
            }
          } else if (error->code == "device_limit") {
            // The new password is saved; the account has all its devices.
            flow->code_.clear();
            flow->cloud_->sign_in(address, password, std::nullopt, [weak, done] {
              const auto again = weak.lock();
              if (!again) return;
              again->step_ = again->cloud_->refused_devices().empty() ? Step::sign_in : Step::full;
              done(std::nullopt);
            });
          } else if (error->code.starts_with("code_")) {
            flow->code_.clear();
            flow->code_failure_ = CloudSync::connect_failure_text(*error);
            flow->code_verified_ = false;
            flow->ask_focus(Focus::code);
            done(std::nullopt);
          } else {
            done(std::move(error));
          }
        });
  });
}

std::string ConnectFlow::forgot_code_intro(std::string_view code) const {
  return phrases::connect_forgot_code_intro(std::to_string(cloud_config::account_limits().code_digits), code);
}

std::string ConnectFlow::forgot_code_sent(std::string_view code) const {
  const auto& limits = cloud_config::account_limits();
  return phrases::filled("connect.forgotCodeSent", {{"email", account_forms::clean_address(address_)},
                                                    {"digits", std::to_string(limits.code_digits)},
                                                    {"code", code},
                                                    {"minutes", std::to_string(limits.code_ttl_minutes)}});
}

void ConnectFlow::show_code_verified() {
  code_verified_ = true;
  ask_focus(Focus::new_password);
  tell();
}

void ConnectFlow::review_finished() {
  if (!review_then_) return finish();
  step_ = *review_then_;
  review_then_.reset();
  tell();
}

void ConnectFlow::review_cancelled() {
  cloud_->sign_out();
  finish();
}

}  // namespace quillex::app
