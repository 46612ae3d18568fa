#pragma once

// The few texts the sync status line, its detail and the settings show, computed afresh from the account's
// state at each read; they never fail.
//
//   const auto inputs = cloud.passes().status_inputs();
//   if (const auto line = sync_status::status_line(inputs)) show(*line, sync_status::trouble_text(inputs));

#include <cstdint>
#include <optional>
#include <string>

#include "Quillex5/model/account/account_session.hpp"
#include "Quillex5/model/account/sync_progress.hpp"

namespace quillex::app::sync_status {

// What the texts are read from, as the account stands now.
struct Inputs {
  bool signed_in = false;
  std::optional<AccountSession::SignOutCause> sign_out_cause;
  std::optional<SyncTrouble> trouble;
  // Milliseconds since 1970.
  std::optional<std::int64_t> trouble_since;
  std::optional<std::int64_t> last_sync;
  bool account_full = false;
  bool pending_known = false;
  std::int64_t now = 0;
  // The keyring gave no answer for the stored session, or said that it is locked.
  bool keyring_silent = false;
  bool keyring_locked = false;
};

// Whole days without a pass while a connection is awaited (counted from the last pass, else from the start
// of the trouble); none under a day, and none for any other trouble.
std::optional<std::int64_t> days_since_last_sync(const Inputs& inputs);
// One short line saying what is wrong; none when nothing is.
std::optional<std::string> status_line(const Inputs& inputs);
// The sentence that explains the line.
std::string trouble_text(const Inputs& inputs);
// "Up to date, <when>" once the changes waiting are counted and a pass has ended.
std::optional<std::string> up_to_date_line(const Inputs& inputs);
// The time alone for a moment of the day of `now`, else the short date and the time.
std::string up_to_date_text(std::int64_t at, std::int64_t now);

}  // namespace quillex::app::sync_status
