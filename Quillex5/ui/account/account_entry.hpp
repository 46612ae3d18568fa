#pragma once

// How a collection window reaches the account: the library's account object, the settings opened on their
// account tab, and the window's account action (the settings when an account is connected, else the connect
// dialog as a sheet of the window). Also the account tab of the settings window, registered once.

#include <QWidget>
#include <memory>

#include "Quillex5/model/account/cloud_sync.hpp"

namespace quillex::app {

// None when the library has no account object (a test's library).
std::shared_ptr<CloudSync> library_cloud(const Library& library);
// Writes "account" as the settings' tab, then shows the settings window.
void open_account_settings(const std::shared_ptr<core_services::Preferences>& defaults);
void open_account(QWidget* window, const std::shared_ptr<CloudSync>& cloud,
                  const std::shared_ptr<core_services::Preferences>& defaults);
// Adds the account tab to the settings window.
void add_account_settings_tab(std::shared_ptr<CloudSync> cloud);

}  // namespace quillex::app
