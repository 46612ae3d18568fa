/*
 * Sends a snapshot's parts and image hashes through the HTTP client, retrying a part after passing
 * errors and splitting the hashes into numbered chunks.
 */
#include "cloud/cloud_journal.hpp"

#include <algorithm>

namespace quillex::journal::cloud {

CloudResult<void> CloudJournal::put_snapshot_part(std::string_view journal, std::int64_t seq,
                                                  std::int64_t index, std::string_view part) {
  constexpr int kAttempts = 3;
  CloudResult<void> sent;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    sent = client_.put_snapshot_part(journal, seq, index, part);
    // Any other error would come back the same, so it ends the loop at once.
    if (sent || (sent.error().code != "digest_mismatch" && sent.error().code != "network")) return sent;
  }
  return sent;
}

CloudResult<void> CloudJournal::put_snapshot_images(std::string_view journal, std::int64_t seq,
                                                    const std::set<std::string>& names) {
  // At 32 bytes a hash, a limit of 100 gives 3 names per chunk. The floor of 1 keeps the loop
  // below advancing when the limit is under 32.
  const std::size_t per_chunk = std::max<std::int64_t>(limits_.max_batch_bytes / 32, 1);
  auto name = names.begin();
  std::int64_t index = 0;
  do {
    std::string hashes;
    for (std::size_t taken = 0; taken < per_chunk && name != names.end(); ++taken, ++name) {
      if (const auto digest = images::bytes_of(*name)) {
        hashes.append(reinterpret_cast<const char*>(digest->data()), digest->size());
      }
    }
    // The first failed chunk ends the upload; chunks before it stay sent.
    if (auto sent = client_.put_snapshot_images(journal, seq, index++, hashes); !sent) return sent;
  } while (name != names.end());
  return {};
}

}  // namespace quillex::journal::cloud
