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

  // Images, each size under the key name "/" size word. The large size must be named by its digest; an
  // image new to the account must fit under the cap.
  CloudResult<void> put_image(std::string_view name, images::ImageSize size, std::string_view bytes);
  CloudResult<std::optional<std::string>> get_image(std::string_view name, images::ImageSize size);
  // The names lacking their large size and those lacking their thumbnail; every name the account holds
  // in either size is marked as in use now.
  MissingImages missing_images(const std::vector<std::string>& names);
  // Counts the names a session asked about.
  void count_asked(std::size_t names);

  // Fault switches and inspection of the images.
  void lose(std::string_view name, images::ImageSize size);
  std::optional<std::string> image(std::string_view name, images::ImageSize size);
  std::set<std::string> image_names();
  void set_busy(bool busy);
  void set_images_limit(std::optional<std::int64_t> limit);
  std::int64_t images_read();
  std::int64_t images_asked();

  // A day's maintenance: keeps the last snapshot of each recent day and the latest of the older ones, drops
  // the batches that older snapshot covers, and removes the images that no kept snapshot of a collection
  // cites and that nobody put or asked about since the oldest batch kept, nor within the last day.
  void daily_pass();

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
  std::optional<std::int64_t> images_limit_;
  // The last minute each image was put, or asked about while the account held it.
  std::map<std::string, std::int64_t, std::less<>> image_uses_;
  std::int64_t names_asked_ = 0;
  std::int64_t image_reads_ = 0;
  bool busy_ = false;
};

// One device's view of the service.
class MemorySession final : public JournalStorage, public ImageStorage {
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

  CloudResult<MissingImages> missing(const std::vector<std::string>& names) override;
  CloudResult<void> put(std::string_view name, images::ImageSize size, std::string_view bytes) override;
  CloudResult<std::optional<std::string>> get(std::string_view name, images::ImageSize size) override;

  const std::string& device() const { return device_; }

 private:
  std::string device_;
  std::shared_ptr<MemoryJournal> service_;
};

}  // namespace quillex::journal::memory
