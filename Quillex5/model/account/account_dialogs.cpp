// The change of address, the change of password and the devices of the account.
#include "Quillex5/model/account/account_dialogs.hpp"

#include "Quillex5/model/account/account_forms.hpp"
#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::app {

void ChangeAddressForm::set_address(std::string typed) {
  address_ = std::move(typed);
  changed.notify();
}

void ChangeAddressForm::set_password(std::string typed) {
  password_ = std::move(typed);
  changed.notify();
}

void ChangeAddressForm::set_shows(bool shows) {
  shows_ = shows;
  changed.notify();
}

// The password is judged trimmed because it is sent trimmed: one made of spaces alone would go out
// empty.
bool ChangeAddressForm::can_send_code() const {
  return account_forms::looks_like_address(address_) && !platform_text::trim_whitespace(password_).empty() &&
         !busy_;
}

void ChangeAddressForm::send_code() {
  if (!account_forms::looks_like_address(address_) || platform_text::trim_whitespace(password_).empty())
    return;
  const std::string address = account_forms::clean_address(address_);
  if (session_->email() && platform_text::equal(address, *session_->email())) {
    failure_ = phrases::text("connect.sameAddress");
    changed.notify();
    return;
  }
  // Both functions may hold `this` bare: the first runs before `perform` returns, the second only
  // while the reply has the form locked.
  perform(
      [this, address](AccountSession::Done done) {
        session_->request_address_code(address, account_forms::clean_password(password_), std::move(done));
      },
      [this] { code_sent_ = true; });
}

void ChangeAddressForm::show_code_sent() {
  code_sent_ = true;
  changed.notify();
}

// Comparing what is kept, not what was typed, stops repeated checks: a letter or a surplus digit
// added to a complete code leaves `code_` as it was, so nothing is sent again.
void ChangeAddressForm::set_code(std::string_view typed) {
  std::string kept = account_forms::code_kept(typed);
  if (kept == code_) return;
  code_ = std::move(kept);
  changed.notify();
  // Digits entered before a code has been mailed are kept but not sent.
  if (!code_sent_ || !account_forms::code_complete(code_)) return;
  perform(
      [this](AccountSession::Done done) {
        session_->change_address(account_forms::clean_address(address_), code_, std::move(done));
      },
      [this] {
        if (dismiss) dismiss();
      });
}

std::string ChangeAddressForm::help() const {
  if (!code_sent_) return phrases::text("connect.changeAddressHelp");
  return phrases::signup_code_sent(account_forms::clean_address(address_),
                                   std::to_string(cloud_config::account_limits().code_ttl_minutes));
}

// The course both requests share: busy is raised and the old failure cleared, and observers hear
// of it before the request leaves. The reply then runs `succeeded` or sets a sentence, lowers busy
// and tells them again.
void ChangeAddressForm::perform(std::function<void(AccountSession::Done)> request,
                                std::function<void()> succeeded) {
  busy_ = true;
  failure_.reset();
  changed.notify();
  // Held weakly, since the dialog may close while the request is out; its reply is then dropped.
  request([weak = weak_from_this(), succeeded = std::move(succeeded)](std::optional<CloudError> error) {
    const auto form = weak.lock();
    if (!form) return;
    if (!error) {
      // Lowered before `succeeded`, so that whatever `dismiss` runs already finds the form idle.
      form->busy_ = false;
      succeeded();
    } else if (error->code == "credentials_invalid") {
      form->failure_ = phrases::text("connect.wrongPassword");
    } else {
      // With `code_` emptied, even the same digits count as a change in `set_code` and go out
      // again, for instance after a network failure.
      form->failure_ = AccountSession::connect_failure_text(*error);
      // A wrong, expired or exhausted code can be typed again at once.
      form->code_.clear();
    }
    form->busy_ = false;
    form->changed.notify();
  });
}

void ChangePasswordForm::set_current(std::string typed) {
  current_ = std::move(typed);
  changed.notify();
}

void ChangePasswordForm::set_chosen(std::string typed) {
  chosen_ = std::move(typed);
  changed.notify();
}

void ChangePasswordForm::set_shows(bool shows) {
  shows_ = shows;
  changed.notify();
}

// The current password need only be more than white space; the account's length limits apply to
// the chosen one alone.
bool ChangePasswordForm::can_save() const {
  return !platform_text::trim_whitespace(current_).empty() && account_forms::password_fits(chosen_) && !busy_;
}

// Repeats the tests of the typed fields, so a caller that did not ask `can_save` cannot send a
// blank or ill-sized password. Both passwords go out trimmed, as they were judged.
void ChangePasswordForm::save() {
  if (platform_text::trim_whitespace(current_).empty() || !account_forms::password_fits(chosen_)) return;
  busy_ = true;
  failure_.reset();
  changed.notify();
  session_->change_password(account_forms::clean_password(current_), account_forms::clean_password(chosen_),
                            [weak = weak_from_this()](std::optional<CloudError> error) {
                              const auto form = weak.lock();
                              if (!form) return;
                              if (!error) {
                                // The locked `form` keeps the object until the reply ends, so the
                                // lines below still have something to write to if `dismiss` lets
                                // go of the last other reference.
                                if (form->dismiss) form->dismiss();
                              } else if (error->code == "credentials_invalid") {
                                form->failure_ = phrases::text("connect.wrongPassword");
                              } else {
                                form->failure_ = AccountSession::connect_failure_text(*error);
                              }
                              form->busy_ = false;
                              form->changed.notify();
                            });
}

std::string DevicesList::title() const {
  if (!session_->device_limit()) return phrases::text("settings.devicesLink");
  return phrases::devices_title(static_cast<std::int64_t>(devices_.size()),
                                std::to_string(*session_->device_limit()));
}

// Answers may arrive out of order. If readings 1 and 2 are both out and 2 answers first, `shown_`
// becomes 2 and the late answer 1 is dropped; if 1 answers first, it is shown until 2 replaces it.
void DevicesList::load() {
  const std::int64_t reading = ++readings_;
  session_->load_devices([weak = weak_from_this(), reading](std::vector<AccountDevice> devices) {
    const auto list = weak.lock();
    if (!list || reading < list->shown_) return;
    list->shown_ = reading;
    list->devices_ = std::move(devices);
    list->changed.notify();
  });
}

// The session runs this completion after a failed removal too and passes no error, so the list is
// read again from the service instead of taking the row out here.
void DevicesList::remove(const std::string& id) {
  session_->remove_device(id, [weak = weak_from_this()] {
    if (const auto list = weak.lock()) list->load();
  });
}

}  // namespace quillex::app
