#include "Quillex5/model/account/window_account.hpp"

#include <utility>

namespace quillex::app {

void WindowAccount::set_dialog(std::optional<AccountDialog> dialog) {
  if (dialog == dialog_) return;
  dialog_ = dialog;
  notices_.note(WindowAccountChange::Dialog);
}

void WindowAccount::follow(std::shared_ptr<const AccountSession> session,
                           std::shared_ptr<core_services::Preferences> defaults) {
  session_ = std::move(session);
  defaults_ = std::move(defaults);
  // Only a review that starts from now on opens the dialog here; one already waiting does when the window
  // appears.
  awaiting_ = session_ && session_->awaiting_review();
  following_ = session_ ? session_->observe([this](SessionChanges changed) {
    if (changed.has(SessionChange::Review)) review_changed();
  })
                        : nullptr;
}

// The review is shown once: not here while a connect dialog, which carries it, is on screen elsewhere.
void WindowAccount::appeared() {
  if (session_ && session_->awaiting_review() && !session_->connect_shown())
    set_dialog(AccountDialog::connect);
}

void WindowAccount::review_changed() {
  const bool was = std::exchange(awaiting_, session_->awaiting_review());
  if (awaiting_ && !was && !dialog_ && !session_->connect_shown()) set_dialog(AccountDialog::connect);
}

void WindowAccount::open_account(const std::function<void()>& open_settings) {
  if (session_ && session_->email()) {
    if (defaults_) defaults_->set_text(settings_tab_key, "account");
    if (open_settings) open_settings();
    return;
  }
  set_dialog(AccountDialog::connect);
}

}  // namespace quillex::app
