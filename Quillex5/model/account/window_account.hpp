#pragma once

// The account dialog a collection window shows as a sheet, and the rules that open it: the window's account
// action (the settings' account tab for a signed-in user, else the connect dialog), and the review of a first
// pass, which the connect dialog carries: a window that appears while a review waits opens it, and so does a
// window that shows no dialog when a review starts; neither does while a connect dialog is on screen
// anywhere, as the review is shown once.
//
//   auto& account = model.part<WindowAccount>();
//   account.follow(part_of(cloud, &CloudSync::session), defaults);
//   account.appeared();                    // a review waiting: dialog() becomes connect
//   account.open_account(open_settings);   // signed in: "account" under "settingsTab", then open_settings()
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Quillex5/model/account/account_forms.hpp"
#include "Quillex5/model/account/account_session.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

enum class WindowAccountChange { Dialog };
using WindowAccountChanges = Changes<WindowAccountChange>;

class WindowAccount final : public NoticedPart<WindowAccountChange> {
 public:
  // The preference that names the tab the settings window opens on.
  static constexpr std::string_view settings_tab_key = "settingsTab";

  explicit WindowAccount(AppModel&) {}
  // The dialog belongs to the window, not to its collection.
  void collection_closed() override {}

  const std::optional<AccountDialog>& dialog() const { return dialog_; }
  // A value presents that dialog, none dismisses it; the value already held tells nobody.
  void set_dialog(std::optional<AccountDialog> dialog);

  // The session the window follows from now on; none: the window has no account.
  void follow(std::shared_ptr<const AccountSession> session,
              std::shared_ptr<core_services::Preferences> defaults);
  // The window has appeared: a review waiting opens the connect dialog.
  void appeared();
  // The window's account action: with an address signed in, writes "account" as the settings' tab and runs
  // `open_settings`; otherwise shows the connect dialog and writes nothing.
  void open_account(const std::function<void()>& open_settings);

 private:
  void review_changed();

  std::optional<AccountDialog> dialog_;
  std::shared_ptr<const AccountSession> session_;
  std::shared_ptr<core_services::Preferences> defaults_;
  bool awaiting_ = false;
  Observers::Token following_;
};

}  // namespace quillex::app
