// The connect dialog's steps: sign-in and a full account, sign-up, the moves between steps, the review's
// ends.
#include "Quillex5/model/account/connect_flow.hpp"

#include <utility>

#include "Quillex5/model/account/account_forms.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app {

std::shared_ptr<ConnectFlow> ConnectFlow::make(std::shared_ptr<CloudSync> cloud) {
  return std::make_shared<ConnectFlow>(std::move(cloud));
}

ConnectFlow::ConnectFlow(std::shared_ptr<CloudSync> cloud) : cloud_(std::move(cloud)), forgotten_(*this) {}

void ConnectFlow::set_address(std::string typed) {
  address_ = std::move(typed);
  notices_.note(ConnectChange::Typed);
}

void ConnectFlow::set_password(std::string typed) {
  password_ = std::move(typed);
  notices_.note(ConnectChange::Typed);
}

void ConnectFlow::set_shows(bool shows) {
  shows_ = shows;
  notices_.note(ConnectChange::Typed);
}

void ConnectFlow::appeared() {
  AccountSession& session = cloud_->session();
  if (!std::exchange(shown_, true)) session.count_connect_dialog(true);
  if (address_.empty() && (session.email() || session.signed_out_text()))
    address_ = session.last_address().value_or("");
  if (session.awaiting_review()) step_ = Step::review;
  notices_.note({ConnectChange::Typed, ConnectChange::Step});
}

void ConnectFlow::disappeared() {
  if (std::exchange(shown_, false)) cloud_->session().count_connect_dialog(false);
}

void ConnectFlow::go(Step step) {
  const NoticeHold held = hold();
  failure_.reset();
  password_.clear();
  step_ = step;
  notices_.note({ConnectChange::Step, ConnectChange::Typed, ConnectChange::Request});
  if (step == Step::forgot_code) forgotten_.entered();
}

void ConnectFlow::go_keeping_password(Step step) {
  failure_.reset();
  step_ = step;
  notices_.note({ConnectChange::Step, ConnectChange::Request});
}

void ConnectFlow::back_to_sign_in() {
  const NoticeHold held = hold();
  password_.clear();
  failure_.reset();
  step_ = Step::sign_in;
  notices_.note({ConnectChange::Step, ConnectChange::Typed, ConnectChange::Request});
  forgotten_.forget();
}

void ConnectFlow::request(std::function<void(Finish)> send) {
  if (busy_) return;
  busy_ = true;
  failure_.reset();
  notices_.note(ConnectChange::Request);
  send([weak = weak_from_this()](std::optional<CloudError> error) {
    const auto flow = weak.lock();
    if (!flow) return;
    if (error) flow->failure_ = AccountSession::connect_failure_text(*error);
    flow->busy_ = false;
    flow->notices_.note(ConnectChange::Request);
  });
}

void ConnectFlow::connected() {
  if (!cloud_->session().awaiting_review()) return finish();
  review_then_.reset();
  step_ = Step::review;
  notices_.note(ConnectChange::Step);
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
  if (auto cause = cloud_->session().sign_out_cause_text()) return cause;
  if (!signed_in() && cloud_->access().holds_collections()) return phrases::text("connect.localCollections");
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
  if (cloud_->access().is_another_account(address) && !(confirm_switch && confirm_switch(address))) return;
  sign_in(std::nullopt);
}

void ConnectFlow::sign_in(std::optional<std::string> replacing) {
  request([this, weak = weak_from_this(), replacing = std::move(replacing)](Finish done) {
    cloud_->access().sign_in(account_forms::clean_address(address_), account_forms::clean_password(password_),
                             replacing, [weak, done] {
                               const auto flow = weak.lock();
                               if (!flow) return;
                               const AccountAccess& access = flow->cloud_->access();
                               if (!access.refused_devices().empty()) {
                                 flow->step_ = Step::full;
                                 flow->notices_.note(ConnectChange::Step);
                               } else if (access.sign_in_error()) {
                                 flow->failure_ = access.sign_in_error();
                               } else {
                                 done(std::nullopt);
                                 return flow->connected();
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
  request([this, weak = weak_from_this()](Finish done) {
    cloud_->access().sign_up(account_forms::clean_address(address_), account_forms::clean_password(password_),
                             [weak, done](std::optional<CloudError> error) {
                               const auto flow = weak.lock();
                               if (!flow) return;
                               if (!error) {
                                 flow->review_then_ = Step::ready;
                                 flow->step_ =
                                     flow->cloud_->session().awaiting_review() ? Step::review : Step::ready;
                               } else if (error->code == "account_exists") {
                                 flow->existing_ = true;
                                 flow->step_ = Step::sign_in;
                                 error.reset();
                               }
                               flow->notices_.note(ConnectChange::Step);
                               done(std::move(error));
                             });
  });
}

std::optional<std::string> ConnectFlow::ready_address() const {
  const std::optional<std::string>& email = cloud_->session().email();
  if (!email) return std::nullopt;
  return phrases::filled("connect.readyAddress", {{"email", *email}});
}

void ConnectFlow::review_finished() {
  if (!review_then_) return finish();
  step_ = *review_then_;
  review_then_.reset();
  notices_.note(ConnectChange::Step);
}

void ConnectFlow::review_cancelled() {
  // Only a review still waiting signs out: one answered in another dialog has synced or signed out there.
  if (cloud_->session().awaiting_review()) cloud_->sign_out();
  finish();
}

}  // namespace quillex::app
