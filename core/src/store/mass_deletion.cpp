// The journal settings read from the sync file, and the guard that weighs a pass's deletions.

#include "store/mass_deletion.hpp"

#include <cmath>

#include "foundation/embedded.hpp"
#include "foundation/made_once.hpp"
#include "json/reader.hpp"
#include "model/lines.hpp"
#include "store/collection_store.hpp"

namespace quillex::store::mass_deletion {

namespace {

std::optional<double> number_at(const json::Read& journal, std::string_view key) {
  const json::Read* member = journal.get(key);
  return member ? member->as_number() : std::nullopt;
}

// A whole number of magnitude below 9.2 × 10^18.
std::optional<std::int64_t> count_at(const json::Read& journal, std::string_view key) {
  auto number = number_at(journal, key);
  // The bound lies just under 2^63, about 9.223 × 10^18, so the cast below cannot overflow. 12.0
  // gives 12, while 12.5 gives nothing.
  if (!number || std::trunc(*number) != *number || std::fabs(*number) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

}  // namespace

std::optional<JournalSettings> JournalSettings::of_sync_file(std::string_view text) {
  auto document = json::parse(text);
  // The pointer leads into `document`, which therefore has to live until the last setting is read.
  const json::Read* journal = document ? document->get("journal") : nullptr;
  if (journal == nullptr) return std::nullopt;
  auto lines = count_at(*journal, "massDeletionLines");
  if (!lines) return std::nullopt;
  auto share = number_at(*journal, "massDeletionShare");
  if (!share) return std::nullopt;
  auto after_bytes = count_at(*journal, "snapshotAfterBytes");
  if (!after_bytes) return std::nullopt;
  auto after_share = number_at(*journal, "snapshotAfterShare");
  if (!after_share) return std::nullopt;
  auto batch = count_at(*journal, "batchTextBytes");
  if (!batch) return std::nullopt;
  // The values are matched to the members by position. Swapping two of the counts would still
  // compile, so this order must follow the struct.
  return JournalSettings{*lines, *share, *after_bytes, *after_share, *batch};
}

const JournalSettings& JournalSettings::embedded() {
  static MadeOnce<JournalSettings> settings(
      [] {
        const auto text = quillex::embedded::document("app/sync.json");
        return text ? of_sync_file(*text) : std::nullopt;
      },
      "shared/app/sync.json holds the settings of the journals");
  return settings.get();
}

sqlite::Result<std::optional<MassDeletion>> MassDeletion::check(CollectionStore& store,
                                                                const JournalSettings& settings) {
  using Answer = std::optional<MassDeletion>;
  auto deletions = store.unsent_deletions();
  if (!deletions) return std::unexpected(std::move(deletions.error()));
  // Only the counted deletions are weighed, not every restorable one, and the size is taken before
  // the set is moved out below.
  const auto n = static_cast<std::int64_t>(deletions->counted.size());
  if (n < settings.mass_deletion_lines) return Answer();
  // Reaching the share exactly is enough to hold back. With 100 lines and a share of 0.5, 49
  // deletions go through, since 50 > 49, but 50 are held, provided the minimum number above is met
  // too.
  if (static_cast<double>(deletions->lines) * settings.mass_deletion_share > static_cast<double>(n))
    return Answer();
  return Answer(
      MassDeletion{std::move(deletions->counted), std::move(deletions->restorable), deletions->lines});
}

CountsByTable MassDeletion::counts_by_table() const {
  CountsByTable counts;
  for (const auto& key : counted_keys) {
    // A table's count starts at zero when its first key is met. The keys "a/1", "b/2" and "a/3"
    // give a 2, then b 1.
    if (auto parts = model::lines::LineState::split(key)) ++counts.index_or_insert(parts->table);
  }
  return counts;
}

}  // namespace quillex::store::mass_deletion
