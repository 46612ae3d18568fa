#pragma once

// When passes of the account run, and how long trashed fields and collections stay before they go for good on
// every device: the "timing" of the synchronisation settings ("sync.json"). Read by the account's passes, the
// library's trash, the builder's trashed fields and the texts that say how long the trash keeps them, so it
// lives below them all.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillex::app {

// In seconds.
struct SyncTiming {
  // A pass this long after the latest local change, and never later than `max_seconds` after the first.
  std::int64_t quiet_seconds = 0;
  std::int64_t max_seconds = 0;
  std::int64_t foreground_after_seconds = 0;
  std::int64_t foreground_every_seconds = 0;
  std::int64_t background_every_seconds = 0;
  // The delay before the n-th retry after a failed pass; never empty.
  std::vector<std::int64_t> retry_seconds;
  std::int64_t stalled_after_seconds = 0;
  std::int64_t images_full_warn_every_seconds = 0;
  std::int64_t field_trash_seconds = 0;
  std::int64_t collection_trash_seconds = 0;
  bool operator==(const SyncTiming&) const = default;
};

// The timing of a settings text; none when a key is missing or not a whole number of seconds from 0, or the
// retries are empty.
std::optional<SyncTiming> timing_of_settings(std::string_view settings);
// The embedded settings' timing, read at first use; without it the application stops.
const SyncTiming& sync_timing();

}  // namespace quillex::app
