#pragma once

// The warning that images wait for room on the account, as a sheet of the active window (else of the first
// window shown), with the alert's one button.

#include "Quillex5/model/account/pass_reports.hpp"

namespace quillex::app {

// Shows the alert and returns true; false, showing nothing, when no window is shown.
bool show_images_full_alert(const SyncReports::Alert& alert);

}  // namespace quillex::app
