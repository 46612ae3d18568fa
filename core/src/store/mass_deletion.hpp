#pragma once

// The mass-deletion guard: before a pass sends a base's deletions, it weighs them against the lines the
// account holds, and holds them back for the user when they would delete much of the collection on every
// device.
//
//   auto held = MassDeletion::check(store, JournalSettings::embedded());
//   if (held && *held) ... ask the user, with (*held)->counts_by_table()

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform_text/keyed.hpp"
#include "store/sqlite.hpp"

namespace quillex::store {
class CollectionStore;
}

namespace quillex::store::mass_deletion {

// The settings of the account journals.
struct JournalSettings {
  // Fewest deletions that may be held back.
  std::int64_t mass_deletion_lines = 0;
  // Smallest share of the account's lines that the deletions must reach to be held back.
  double mass_deletion_share = 0;
  // Weight of the batches after the last snapshot beyond which a pass writes a snapshot.
  std::int64_t snapshot_after_bytes = 0;
  // The same as a share of the last snapshot's weight.
  double snapshot_after_share = 0;
  // The weight budget of one page of unsent changes and of a snapshot part, before compression.
  std::int64_t batch_text_bytes = 0;

  // The settings of the object "journal" of the synchronisation settings; nothing when one of the five is
  // missing, not a number, or a count that is not a whole number of 64 bits.
  static std::optional<JournalSettings> of_sync_file(std::string_view text);
  // The settings of the core's embedded "app/sync.json", read once; the core stops without them.
  static const JournalSettings& embedded();

  bool operator==(const JournalSettings&) const = default;
};

using Keys = platform_text::KeyedSet<platform_text::Bytes>;
using CountsByTable = platform_text::KeyedMap<std::uint64_t, platform_text::Bytes>;

// Deletions held back by the guard.
struct MassDeletion {
  // The keys ("table/id") of the deletions that count for the guard.
  Keys counted_keys;
  // The keys of every unsent deletion, those that putting back restores; `counted_keys` among them.
  Keys all_keys;
  // The lines against which the share is taken.
  std::int64_t size = 0;

  // Held back when at least `mass_deletion_lines` deletions count and they are at least
  // `mass_deletion_share` of the lines; nothing when they may go.
  static sqlite::Result<std::optional<MassDeletion>> check(CollectionStore& store,
                                                           const JournalSettings& settings);

  // How many counted keys each table has, tables in the order of their first key; keys that do not split
  // into a table and an id are not counted.
  CountsByTable counts_by_table() const;
};

}  // namespace quillex::store::mass_deletion
