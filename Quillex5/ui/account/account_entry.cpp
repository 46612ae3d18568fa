#include "Quillex5/ui/account/account_entry.hpp"

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/account/account_dialogs.hpp"
#include "Quillex5/ui/account/account_pane.hpp"
#include "Quillex5/ui/window/settings_window.hpp"

namespace quillex::app {

std::shared_ptr<CloudSync> library_cloud(const Library& library) {
  return std::dynamic_pointer_cast<CloudSync>(library.cloud());
}

void open_account_settings(const std::shared_ptr<core_services::Preferences>& defaults) {
  defaults->set_text(SettingsWindow::tab_key, "account");
  if (SettingsWindow* window = show_settings_window(defaults)) window->show_tab("account");
}

void open_account(QWidget* window, const std::shared_ptr<CloudSync>& cloud,
                  const std::shared_ptr<core_services::Preferences>& defaults) {
  if (cloud->email()) return open_account_settings(defaults);
  open_account_dialog(window, cloud, AccountDialog::connect);
}

void add_account_settings_tab(std::shared_ptr<CloudSync> cloud) {
  add_settings_tab("account", phrases::text("settings.account"),
                   [cloud = std::move(cloud)](const std::shared_ptr<core_services::Preferences>&) {
                     return new AccountPane(cloud);
                   });
}

}  // namespace quillex::app
