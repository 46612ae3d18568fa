#pragma once

// How a collection window reaches the account: the library's account object, the settings opened on their
// account tab, the sheet of the account dialog the window model asks for, and the account tab of the
// settings window, registered once.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/account/window_account.hpp"

class QWidget;

namespace quillex::app {

class AccountSheet;

// None when the library has no account object (a test's library).
std::shared_ptr<CloudSync> library_cloud(const Library& library);
// Writes "account" as the settings' tab, then shows the settings window.
void open_account_settings(const std::shared_ptr<core_services::Preferences>& defaults);
// Adds the account tab to the settings window.
void add_account_settings_tab(std::shared_ptr<CloudSync> cloud);

// Shows the window's account dialog as a sheet of the window, a fresh one each time, and clears the part's
// dialog when the sheet closes, however it closes; tells the part when the window first shows.
class WindowAccountSheet final : public QObject {
 public:
  WindowAccountSheet(std::shared_ptr<WindowAccount> account, std::shared_ptr<CloudSync> cloud,
                     std::shared_ptr<core_services::Preferences> defaults, QWidget* window);
  // The sheet shown, while one is.
  AccountSheet* sheet() const;
  // The window's account action: the settings' account tab when signed in, else the connect dialog.
  void open_account();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void present();

  std::shared_ptr<WindowAccount> account_;
  std::shared_ptr<CloudSync> cloud_;
  std::shared_ptr<core_services::Preferences> defaults_;
  QWidget* window_;
  QPointer<AccountSheet> sheet_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
