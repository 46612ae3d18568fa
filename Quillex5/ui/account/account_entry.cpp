/*
 * Ties a collection window to its account: finds the library's cloud object, opens the settings on
 * the account tab and keeps one dialog sheet in step with the window's account model. The model
 * holds which dialog is wanted; each change runs present(), which opens or closes the sheet, and a
 * finished sheet clears the model's dialog in turn.
 */
#include "Quillex5/ui/account/account_entry.hpp"

#include <QDialog>
#include <QEvent>
#include <QWidget>

#include "Quillex5/model/account/window_account.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/account/account_dialogs.hpp"
#include "Quillex5/ui/account/account_pane.hpp"
#include "Quillex5/ui/settings/settings_window.hpp"

namespace quillex::app {

// The cast gives null both when there is no cloud object and when it is of another type, so
// callers test one result.
std::shared_ptr<CloudSync> library_cloud(const Library& library) {
  return std::dynamic_pointer_cast<CloudSync>(library.services().cloud());
}

void open_account_settings(const std::shared_ptr<core_services::Preferences>& defaults) {
  defaults->set_text(WindowAccount::settings_tab_key, "account");
  // With no window returned, only the stored tab remains.
  if (SettingsWindow* window = show_settings_window(defaults)) window->show_tab("account");
}

void add_account_settings_tab(std::shared_ptr<CloudSync> cloud) {
  add_settings_tab("account", phrases::text("settings.account"), "person.crop.circle",
                   [cloud = std::move(cloud)](const std::shared_ptr<core_services::Preferences>&) {
                     return new AccountPane(cloud);
                   });
}

WindowAccountSheet::WindowAccountSheet(std::shared_ptr<WindowAccount> account,
                                       std::shared_ptr<CloudSync> cloud,
                                       std::shared_ptr<core_services::Preferences> defaults, QWidget* window)
    : QObject(window),
      account_(std::move(account)),
      cloud_(std::move(cloud)),
      defaults_(std::move(defaults)),
      window_(window) {
  account_->follow(part_of(cloud_, &CloudSync::session), defaults_);
  tokens_.push_back(account_->observe([this](WindowAccountChanges) { present(); }));
  if (window_->isVisible())
    account_->appeared();
  else
    window_->installEventFilter(this);
  present();
}

AccountSheet* WindowAccountSheet::sheet() const { return sheet_; }

bool WindowAccountSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Show) {
    // Removed at the first show, so later hiding and showing does not report the window again.
    window_->removeEventFilter(this);
    account_->appeared();
  }
  return false;
}

void WindowAccountSheet::open_account() {
  account_->open_account([defaults = defaults_] { open_account_settings(defaults); });
}

void WindowAccountSheet::present() {
  const std::optional<AccountDialog> dialog = account_->dialog();
  if (!dialog) {
    if (sheet_) sheet_->close();
    return;
  }
  // An open sheet stays, even if the model now names another dialog.
  if (sheet_ || !window_->isVisible()) return;
  sheet_ = open_account_dialog(window_, cloud_, *dialog);
  connect(sheet_, &QDialog::finished, this, [this] {
    // Cleared before the model is told: if that change runs present() again, it finds no sheet
    // left to close.
    sheet_ = nullptr;
    account_->set_dialog(std::nullopt);
  });
}

}  // namespace quillex::app
