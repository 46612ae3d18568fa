#pragma once

// Where the local account service keeps each account's journals, snapshots and images: an interface, so
// that a service past one machine could keep them on a database and an object store. Here each account has
// the core's in-memory journal service of its own, and each device reaches it as a session of that service.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "journal/memory.hpp"

namespace quillex::account_service {

// One request that changed an account's journals or images, as it came.
struct JournalChange {
  std::string account_id;
  std::string device_id;
  std::string method;
  std::string path;
  std::string body;
  // The service's clock when it took, in seconds since 1970; none for a change kept before times were.
  std::optional<std::int64_t> at;
};

class JournalStore {
 public:
  virtual ~JournalStore() = default;
  // The journals and images of the account as one device reaches them.
  virtual journal::memory::MemorySession session(const std::string& account_id,
                                                 const std::string& device_id) = 0;
  // What the account's images weigh.
  virtual std::int64_t image_bytes(const std::string& account_id) = 0;
  // Moves the clock of every account's journals on by whole days.
  virtual void advance_days(std::int64_t days) = 0;
  // When a batch last came into the account's journal (the service's clock, in seconds since 1970): what the
  // listing of the journals says as its last change. The journals' own clock counts requests, not time.
  virtual void note_change(const std::string& account_id, const std::string& journal, std::int64_t at) = 0;
  virtual std::optional<std::int64_t> changed_at(const std::string& account_id,
                                                 const std::string& journal) = 0;
  virtual void remove(const std::string& account_id) = 0;
  // Keeps a request that changed the account's journals or images, to be played again at the next start; a
  // store that keeps nothing past the process ignores it.
  virtual void record(const JournalChange& change) { (void)change; }
  // Plays the kept requests again, oldest first, into journals emptied first.
  virtual void replay(const std::function<void(const JournalChange&)>& apply) { (void)apply; }
};

class MemoryJournalStore final : public JournalStore {
 public:
  journal::memory::MemorySession session(const std::string& account_id,
                                         const std::string& device_id) override;
  std::int64_t image_bytes(const std::string& account_id) override;
  void advance_days(std::int64_t days) override;
  void note_change(const std::string& account_id, const std::string& journal, std::int64_t at) override;
  std::optional<std::int64_t> changed_at(const std::string& account_id, const std::string& journal) override;
  void remove(const std::string& account_id) override;

 private:
  std::shared_ptr<journal::memory::MemoryJournal> service(const std::string& account_id);

  std::map<std::string, std::shared_ptr<journal::memory::MemoryJournal>> services_;
  // By account, then journal.
  std::map<std::string, std::map<std::string, std::int64_t>> changed_;
};

}  // namespace quillex::account_service
