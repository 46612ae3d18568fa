#include "Quillex5/model/account/window_account.hpp"

#include <utility>

namespace quillex::app {

void WindowAccount::set_dialog(std::optional<AccountDialog> dialog) {
  if (dialog == dialog_) return;
  dialog_ = dialog;
  notices_.note(WindowAccountChange::Dialog);
}

void WindowAccount::follow(std::shared_ptr<CloudSync> cloud,
                           std::shared_ptr<core_services::Preferences> defaults) {
  cloud_ = std::move(cloud);
  defaults_ = std::move(defaults);
  // Only a review that starts from now on opens the dialog here; one already waiting does when the window
  // appears.
  awaiting_ = cloud_ && cloud_->awaiting_review();
  following_ = cloud_ ? cloud_->changed.observe([this] { review_changed(); }) : nullptr;
}

void WindowAccount::appeared() {
  if (cloud_ && cloud_->awaiting_review()) set_dialog(AccountDialog::connect);
}

void WindowAccount::review_changed() {
  const bool was = std::exchange(awaiting_, cloud_->awaiting_review());
  if (awaiting_ && !was && !dialog_) set_dialog(AccountDialog::connect);
}

void WindowAccount::open_account(const std::function<void()>& open_settings) {
  if (cloud_ && cloud_->email()) {
    if (defaults_) defaults_->set_text(settings_tab_key, "account");
    if (open_settings) open_settings();
    return;
  }
  set_dialog(AccountDialog::connect);
}

}  // namespace quillex::app
