#pragma once

// The account's journals and images over the service's HTTP client: one request per operation, except the
// bounded retry of snapshot parts and the chunks of a snapshot's image hashes.

#include "cloud/client.hpp"
#include "journal/storage.hpp"

namespace quillex::journal::cloud {

class CloudJournal final : public JournalStorage {
 public:
  CloudJournal(Transport& transport, JournalLimits limits) : client_(transport, limits), limits_(limits) {}

  CloudResult<std::vector<JournalState>> journals() override { return client_.list_journals(); }
  CloudResult<JournalListing> read(std::string_view journal, std::int64_t after) override {
    return client_.read_journal(journal, after);
  }
  CloudResult<std::int64_t> append(std::string_view journal, std::string_view batch) override {
    return client_.append_batch(journal, batch);
  }
  CloudResult<void> close(std::string_view journal) override { return client_.close_journal(journal); }
  CloudResult<std::optional<Snapshot>> snapshot(std::string_view journal) override {
    return client_.get_snapshot(journal);
  }
  CloudResult<std::string> snapshot_part(std::string_view journal, std::int64_t seq,
                                         std::int64_t index) override {
    return client_.get_snapshot_part(journal, seq, index);
  }
  // Sent again at once, up to three requests in all, when damaged on the way or unanswered.
  CloudResult<void> put_snapshot_part(std::string_view journal, std::int64_t seq, std::int64_t index,
                                      std::string_view part) override;
  // The names' 32-byte hashes in chunks of the batch limit, chunk 0 always sent; a name that is not 64
  // lower-case hexadecimal digits adds nothing to its chunk.
  CloudResult<void> put_snapshot_images(std::string_view journal, std::int64_t seq,
                                        const std::set<std::string>& names) override;
  CloudResult<void> commit_snapshot(std::string_view journal, std::int64_t seq, std::int64_t epoch,
                                    const std::set<std::int64_t>& skipped, std::int64_t parts,
                                    std::string_view digest) override {
    return client_.commit_snapshot(journal, seq, epoch, skipped, parts, digest);
  }
  CloudResult<JournalDay> day(std::string_view journal, std::string_view day) override {
    return client_.read_journal_day(journal, day);
  }

 private:
  CloudClient client_;
  JournalLimits limits_;
};

class CloudImages final : public ImageStorage {
 public:
  CloudImages(Transport& transport, JournalLimits limits) : client_(transport, limits) {}

  CloudResult<MissingImages> missing(const std::vector<std::string>& names) override {
    return client_.find_missing_images(names);
  }
  CloudResult<void> put(std::string_view name, images::ImageSize size, std::string_view bytes) override {
    return client_.put_image(name, size, bytes);
  }
  CloudResult<std::optional<std::string>> get(std::string_view name, images::ImageSize size) override {
    return client_.get_image(name, size);
  }

 private:
  CloudClient client_;
};

}  // namespace quillex::journal::cloud
