/*
 * Reads the pass and trash delays out of a settings text and keeps the embedded ones for the whole
 * run. The reading is all or nothing: a single missing or unusable delay empties the result, so no
 * caller meets a half-filled SyncTiming.
 */
#include "Quillex5/model/sync_timing.hpp"

#include <cmath>
#include <tuple>

#include "foundation/embedded.hpp"
#include "foundation/made_once.hpp"
#include "json/reader.hpp"

namespace quillex::app {

namespace {

// A delay: a whole number of seconds, never negative.
std::optional<std::int64_t> delay_of(const json::Read& seconds) {
  const std::optional<double> number = seconds.as_number();
  // 30.0 passes; 30.5 and -1 do not. The upper bound lies just under 2^63, so the cast below
  // cannot overflow, and it also stops infinity. Not a number fails the comparison with its own
  // truncation.
  if (!number || std::trunc(*number) != *number || *number < 0 || *number >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

}  // namespace

std::optional<SyncTiming> timing_of_settings(std::string_view settings) {
  const std::optional<json::Read> read = json::parse(settings);
  // Each lookup runs only if the one before it found something, so an unreadable text and a
  // missing group both end at the check below.
  const json::Read* timing = read ? read->get("timing") : nullptr;
  const json::Read* after = timing ? timing->get("afterChange") : nullptr;
  const json::Read* retries = timing ? timing->get("retrySeconds") : nullptr;
  if (!after || !retries || !retries->as_array() || retries->as_array()->empty()) return std::nullopt;
  SyncTiming out;
  // Pairs each key with the object that holds it and the field of `out` it fills; a new delay
  // needs a row here.
  for (const auto& [object, key, field] :
       {std::tuple{after, "quietSeconds", &out.quiet_seconds},
        {after, "maxSeconds", &out.max_seconds},
        {timing, "fieldTrashSeconds", &out.field_trash_seconds},
        {timing, "collectionTrashSeconds", &out.collection_trash_seconds},
        {timing, "foregroundAfterSeconds", &out.foreground_after_seconds},
        {timing, "foregroundEverySeconds", &out.foreground_every_seconds},
        {timing, "backgroundEverySeconds", &out.background_every_seconds},
        {timing, "stalledAfterSeconds", &out.stalled_after_seconds},
        {timing, "imagesFullWarnEverySeconds", &out.images_full_warn_every_seconds}}) {
    const json::Read* member = object->get(key);
    const std::optional<std::int64_t> seconds = member ? delay_of(*member) : std::nullopt;
    if (!seconds) return std::nullopt;
    *field = *seconds;
  }
  for (const json::Read& retry : *retries->as_array()) {
    const std::optional<std::int64_t> seconds = delay_of(retry);
    if (!seconds) return std::nullopt;
    out.retry_seconds.push_back(*seconds);
  }
  return out;
}

const SyncTiming& sync_timing() {
  static MadeOnce<SyncTiming> timing(
      [] { return timing_of_settings(embedded::document("app/sync.json").value_or(std::string_view())); },
      "shared/app/sync.json holds the timing of the passes of the account");
  return timing.get();
}

}  // namespace quillex::app
