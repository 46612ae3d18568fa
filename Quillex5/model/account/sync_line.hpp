#pragma once

// What the sync views show, chosen from the account object: the readings of a pass's progress (the item it is
// on, its position and fraction, each item's words), the settings' status row (`SyncLine`) with its mark,
// words, detail and button, and the compact status of a collection window's bottom bar. Plain values rebuilt
// at each read; the drawn signs are the views' (ui/account/status_signs.hpp).

#include <cstdint>
#include <optional>
#include <string>

#include "Quillex5/model/account/cloud_sync.hpp"

namespace quillex::app {

// The sync signs, in their order.
enum class StatusSign { up_to_date, to_send, offline, attention, server_waits, item_waits };

namespace sync_progress_text {

// The item the pass is on: the first unfinished item with a stage, else the first unfinished one.
const SyncProgress::Item* current(const SyncProgress& progress);
// The 1-based position of the first unfinished item; the number of items when all are finished.
std::int64_t position(const SyncProgress& progress);
// The share of the whole pass done, when the current item's stage tells one.
std::optional<double> ratio(const SyncProgress& progress);
// The current item's stage as a fraction (done / total, 1 once its cards are here); none when unknown.
std::optional<double> stage_fraction(const SyncProgress::Item& item);
std::string stage_text(const SyncProgress::Item& item);
std::string done_text(const SyncProgress::Item& item, bool receiving);

}  // namespace sync_progress_text

struct SyncLine {
  enum class Mark { none, spinner, done, to_send, waiting, warning };
  enum class Action { none, sync_now, contact, devices, check_updates };
  Mark mark = Mark::none;
  std::string words;
  std::optional<std::string> detail;
  std::string button;
  bool disabled = false;
  Action action = Action::sync_now;
  // "Images online: {used} of {limit}", while the account's image room is known.
  std::optional<std::string> images_use;
  bool operator==(const SyncLine&) const = default;

  // The line of the settings' row; `pass_shown` while a pass the user asked for runs.
  static SyncLine of(const CloudSync& cloud, bool pass_shown);
  // The sign a mark draws and the words its bubble explains; none for no sign.
  std::optional<std::pair<StatusSign, std::string>> sign() const;
};

// The compact status of a window's bottom bar.
struct CompactStatus {
  enum class Kind { nothing, sending, item, signed_line };
  Kind kind = Kind::nothing;
  // `sending`: the share done, none for an indeterminate ring.
  std::optional<double> ratio;
  // `item`: paused, else the item's words, and its stage fraction for a small bar.
  bool paused = false;
  std::string words;
  std::optional<double> fraction;
  // `signed_line`: the sign, the words and the bubble's sentence; `account` offers the account settings.
  StatusSign sign = StatusSign::up_to_date;
  std::string explanation;
  bool account = false;
  bool operator==(const CompactStatus&) const = default;

  static CompactStatus of(const CloudSync& cloud);
};

}  // namespace quillex::app
