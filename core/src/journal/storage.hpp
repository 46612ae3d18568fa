#pragma once

// The journals and images of the account, as the passes reach them: over the account service's HTTP client
// in a real pass, in memory in tests and scripted passes. Nothing here knows about HTTP.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "images/names.hpp"
#include "journal/errors.hpp"

namespace quillex::journal {

// What the account service allows: the most bytes of one batch, one snapshot part, one chunk of image
// hashes and one page of a read, and the most names one request for missing images may carry.
struct JournalLimits {
  std::int64_t max_batch_bytes = 1048576;
  std::int64_t max_images_per_request = 1000;

  // The limits that the service's contract declares in its "info"."x-limits"; nothing when either is
  // missing or not a whole number.
  static std::optional<JournalLimits> of_contract(std::string_view contract);
  // The limits of the contract embedded in the core, read at first use; the core stops without them.
  static const JournalLimits& embedded();

  bool operator==(const JournalLimits&) const = default;
};

// The state of one journal. Seqs number the batches of a journal from 1; 0 is the point before the first.
struct JournalState {
  std::string id;
  std::int64_t head = 0;
  std::int64_t epoch = 1;
  // The batches up to here are gone: a reader behind it starts again from the latest snapshot.
  std::int64_t trimmed_through = 0;
  std::int64_t snapshot_seq = 0;
  bool closed = false;
  // When the last batch arrived, as a 24-character instant.
  std::optional<std::string> changed_at;
  std::optional<bool> snapshot_wanted;
  bool operator==(const JournalState&) const = default;
};

struct JournalBatch {
  std::int64_t seq = 0;
  std::string device_id;
  // Empty for a voided batch.
  std::string data;
  bool operator==(const JournalBatch&) const = default;
};

// One page of a journal: the batches after the asked seq, at most the batch limit of them but at least one
// when any follows.
struct JournalListing {
  // The service's clock when it answered, in milliseconds since 1970.
  std::optional<std::int64_t> date;
  std::vector<JournalBatch> batches;
  std::int64_t head = 0;
  std::int64_t epoch = 1;
  std::int64_t trimmed_through = 0;
  std::int64_t snapshot_seq = 0;
  // Voided batches beyond the latest snapshot: every reader skips them.
  std::set<std::int64_t> voided;
  std::int64_t bytes_since_snapshot = 0;
  std::int64_t snapshot_bytes = 0;
  bool closed = false;
  bool snapshot_wanted = false;
  bool operator==(const JournalListing&) const = default;
};

struct Snapshot {
  std::int64_t seq = 0;
  std::int64_t epoch = 1;
  std::int64_t parts = 1;
  bool operator==(const Snapshot&) const = default;
};

// Where to start to rebuild a collection as it was at the end of a UTC day.
struct JournalDay {
  std::string day;
  std::int64_t last_seq = 0;
  std::optional<Snapshot> snapshot;
  bool operator==(const JournalDay&) const = default;
};

template <class T>
using CloudResult = std::expected<T, CloudError>;

// The journals of the account. Every operation blocks until the service answered.
class JournalStorage {
 public:
  virtual ~JournalStorage() = default;
  // Every journal: "meta" first, then the collections in the order of their creation.
  virtual CloudResult<std::vector<JournalState>> journals() = 0;
  virtual CloudResult<JournalListing> read(std::string_view journal, std::int64_t after) = 0;
  // The seq the batch got.
  virtual CloudResult<std::int64_t> append(std::string_view journal, std::string_view batch) = 0;
  virtual CloudResult<void> close(std::string_view journal) = 0;
  // The latest committed snapshot; nothing when there is none.
  virtual CloudResult<std::optional<Snapshot>> snapshot(std::string_view journal) = 0;
  virtual CloudResult<std::string> snapshot_part(std::string_view journal, std::int64_t seq,
                                                 std::int64_t index) = 0;
  virtual CloudResult<void> put_snapshot_part(std::string_view journal, std::int64_t seq, std::int64_t index,
                                              std::string_view part) = 0;
  // The images that the cards of the snapshot cite, names in ascending order.
  virtual CloudResult<void> put_snapshot_images(std::string_view journal, std::int64_t seq,
                                                const std::set<std::string>& names) = 0;
  // `digest`: the base64 SHA-256 of the parts' digests laid end to end in index order.
  virtual CloudResult<void> commit_snapshot(std::string_view journal, std::int64_t seq, std::int64_t epoch,
                                            const std::set<std::int64_t>& skipped, std::int64_t parts,
                                            std::string_view digest) = 0;
  virtual CloudResult<JournalDay> day(std::string_view journal, std::string_view day) = 0;
};

// The names among those asked whose large size, and whose thumbnail, the account lacks.
struct MissingImages {
  std::set<std::string> large;
  std::set<std::string> thumbnail;
  bool operator==(const MissingImages&) const = default;
};

// The images of the account, by name and size.
class ImageStorage {
 public:
  virtual ~ImageStorage() = default;
  // At most `max_images_per_request` names.
  virtual CloudResult<MissingImages> missing(const std::vector<std::string>& names) = 0;
  virtual CloudResult<void> put(std::string_view name, images::ImageSize size, std::string_view bytes) = 0;
  // Nothing when the account does not have the image at that size.
  virtual CloudResult<std::optional<std::string>> get(std::string_view name, images::ImageSize size) = 0;
};

}  // namespace quillex::journal
