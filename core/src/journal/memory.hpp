#pragma once

// An account service that lives in memory: it keeps batches and snapshots as opaque bytes, serves them back
// as the contract's listings and refuses with the contract's codes and statuses. Sessions, one per simulated
// device, reach it as a `JournalStorage`; tests also call its fault switches and its reference state.
//
//   auto service = MemoryJournal::create();
//   MemorySession phone = service->session("phone");
//   JournalPass(phone, "phone", settings, limits).run(...);

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "journal/storage.hpp"
#include "model/lines.hpp"

namespace quillex::journal {

struct JournalEntry {
  std::int64_t seq = 0;
  std::string device_id;
  std::string bytes;
};

}  // namespace quillex::journal

namespace quillex::journal::memory {

struct Snapshot {
  std::vector<std::string> parts;
  std::int64_t seq = 0;
  std::int64_t epoch = 1;
};

// One journal of the service.
struct Journal {
  // The batches still served, in seq order.
  std::vector<JournalEntry> entries;
  // Committed snapshots, oldest first.
  std::vector<Snapshot> snapshots;
  // Uploads not yet committed, by upload key (device "/" seq).
  std::map<std::string, std::map<std::int64_t, std::string>> pending_parts;
  std::map<std::string, std::set<std::string>> pending_images;
  std::int64_t next_seq = 1;
  std::int64_t trimmed_through = 0;
  std::set<std::int64_t> voided;
  std::int64_t epoch = 1;
  // Every batch as it arrived, damage and trimming aside.
  std::map<std::int64_t, std::string> originals;
  std::map<std::int64_t, std::set<std::string>> snapshot_cites;
  // The clock minute at which each batch arrived.
  std::map<std::int64_t, std::int64_t> arrivals;
  std::map<std::int64_t, std::int64_t> snapshot_days;
  bool closed = false;

  std::int64_t head() const { return next_seq - 1; }
  std::int64_t snapshot_seq() const { return snapshots.empty() ? 0 : snapshots.back().seq; }
};

class MemorySession;

class MemoryJournal : public std::enable_shared_from_this<MemoryJournal> {
 public:
  static std::shared_ptr<MemoryJournal> create();

  CloudResult<std::int64_t> append(std::string_view journal, std::string_view batch, std::string_view device);
  JournalListing read(std::string_view journal, std::int64_t after);
  void close(std::string_view journal);
  std::vector<JournalState> states();
  std::optional<Snapshot> snapshot(std::string_view journal);
  CloudResult<std::string> snapshot_part(std::string_view journal, std::int64_t seq, std::int64_t index);
  CloudResult<void> put_snapshot_part(std::string_view journal, std::int64_t seq, std::int64_t index,
                                      std::string_view part, std::string_view device);
  void put_snapshot_images(std::string_view journal, std::int64_t seq, const std::set<std::string>& names,
                           std::string_view device);
  CloudResult<void> commit_snapshot(std::string_view journal, std::int64_t seq, std::int64_t epoch,
                                    const std::set<std::int64_t>& skipped, std::int64_t parts,
                                    std::string_view digest, std::string_view device);
  std::optional<std::set<std::string>> snapshot_images(std::string_view journal);
  void want_snapshot(std::string_view journal);

  // Fault switches. Drops the batches the latest snapshot covers.
  void trim(std::string_view journal);
  // Cuts a batch to its first half; one after the latest snapshot becomes void.
  void damage(std::string_view journal, std::int64_t seq);
  // Goes back to a backup taken at seq n: what follows n is gone and the epoch moves on.
  void restore(std::string_view journal, std::int64_t n);

  // What a device holds that read every batch that is not void as it arrived.
  model::lines::LineState reference(std::string_view journal);

  void set_limits(const JournalLimits& limits);
  void advance(std::int64_t days);
  std::int64_t now();
  std::int64_t parts_read();

  // The names, in the order given and repeated as given, whose large size (thumbnails: whose thumbnail)
  // the service does not hold.
  std::vector<std::string> missing_images(const std::vector<std::string>& names, bool thumbnails);

  MemorySession session(std::string device);

 private:
  MemoryJournal() = default;

  Journal* find(std::string_view journal);
  bool wants_snapshot(std::string_view id, const Journal& journal) const;

  std::mutex lock_;
  std::map<std::string, Journal, std::less<>> journal_by_id_;
  JournalLimits limits_;
  std::set<std::string, std::less<>> wanted_;
  std::int64_t parts_served_ = 0;
  std::int64_t clock_ = 0;
  // Images by name "/" size word.
  std::map<std::string, std::string, std::less<>> images_;
};

// One device's view of the service.
class MemorySession final : public JournalStorage {
 public:
  MemorySession(std::string device, std::shared_ptr<MemoryJournal> service)
      : device_(std::move(device)), service_(std::move(service)) {}

  CloudResult<std::vector<JournalState>> journals() override;
  CloudResult<JournalListing> read(std::string_view journal, std::int64_t after) override;
  CloudResult<std::int64_t> append(std::string_view journal, std::string_view batch) override;
  CloudResult<void> close(std::string_view journal) override;
  CloudResult<std::optional<journal::Snapshot>> snapshot(std::string_view journal) override;
  CloudResult<std::string> snapshot_part(std::string_view journal, std::int64_t seq,
                                         std::int64_t index) override;
  CloudResult<void> put_snapshot_part(std::string_view journal, std::int64_t seq, std::int64_t index,
                                      std::string_view part) override;
  CloudResult<void> put_snapshot_images(std::string_view journal, std::int64_t seq,
                                        const std::set<std::string>& names) override;
  CloudResult<void> commit_snapshot(std::string_view journal, std::int64_t seq, std::int64_t epoch,
                                    const std::set<std::int64_t>& skipped, std::int64_t parts,
                                    std::string_view digest) override;
  CloudResult<JournalDay> day(std::string_view journal, std::string_view day) override;

  const std::string& device() const { return device_; }

 private:
  std::string device_;
  std::shared_ptr<MemoryJournal> service_;
};

}  // namespace quillex::journal::memory
