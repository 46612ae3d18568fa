/*
 * Reads the two trash delays from the "timing" object of a JSON text, all or nothing: if either
 * number is missing or refused, there are no delays at all. The embedded settings go through the
 * same reading, and the result is kept for later callers.
 */
#include "Quillex5/model/library/trash_delays.hpp"

#include <cmath>

#include "foundation/embedded.hpp"
#include "foundation/made_once.hpp"
#include "json/reader.hpp"

namespace quillex::app {

namespace {

std::optional<std::int64_t> seconds_at(const json::Read& timing, std::string_view key) {
  const json::Read* member = timing.get(key);
  const std::optional<double> number = member ? member->as_number() : std::nullopt;
  // Makes the cast below defined: 9.2e18 lies just under 2^63, and infinity fails there too. NaN
  // fails the first comparison, as it never equals itself. 2592000 passes, 1.5 and -1 don't.
  if (!number || std::trunc(*number) != *number || *number < 0 || *number >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

}  // namespace

std::optional<TrashDelays> TrashDelays::from_file(std::string_view bytes) {
  const std::optional<json::Read> document = json::parse(bytes);
  const json::Read* timing = document ? document->get("timing") : nullptr;
  if (!timing) return std::nullopt;
  const std::optional<std::int64_t> fields = seconds_at(*timing, "fieldTrashSeconds");
  const std::optional<std::int64_t> collections = seconds_at(*timing, "collectionTrashSeconds");
  if (!fields || !collections) return std::nullopt;
  return TrashDelays{*fields, *collections};
}

const TrashDelays& TrashDelays::embedded() {
  static MadeOnce<TrashDelays> delays(
      [] {
        const std::optional<std::string_view> bytes = quillex::embedded::document("app/sync.json");
        return bytes ? from_file(*bytes) : std::nullopt;
      },
      "shared/app/sync.json holds the trash delays");
  return delays.get();
}

}  // namespace quillex::app
