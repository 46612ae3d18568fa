/*
 * Keeps each account's journals and images in a memory service of its own, found by account id,
 * and hands devices sessions of it. Asking for a session makes the service on first use, while
 * questions about weight or change times make nothing. Change times sit in a second map beside the
 * services, so removing an account has to clear both.
 */
#include "journal_store.hpp"

namespace quillex::account_service {

std::shared_ptr<journal::memory::MemoryJournal> MemoryJournalStore::service(const std::string& account_id) {
  auto& service = services_[account_id];
  if (!service) service = journal::memory::MemoryJournal::create();
  return service;
}

journal::memory::MemorySession MemoryJournalStore::session(const std::string& account_id,
                                                           const std::string& device_id) {
  return service(account_id)->session(device_id);
}

std::int64_t MemoryJournalStore::image_bytes(const std::string& account_id) {
  const auto found = services_.find(account_id);
  // Looks the account up with find, since going through service() would create journals for an
  // account that has none.
  if (found == services_.end()) return 0;
  std::int64_t bytes = 0;
  for (const std::string& name : found->second->image_names()) {
    for (const auto size : {images::ImageSize::large, images::ImageSize::thumbnail}) {
      // An image may be held in one size only; a missing size adds nothing.
      if (const auto image = found->second->image(name, size))
        bytes += static_cast<std::int64_t>(image->size());
    }
  }
  return bytes;
}

void MemoryJournalStore::advance_days(std::int64_t days) {
  // Only accounts that already have a service are moved on; one made later starts on its own
  // clock.
  for (auto& [id, service] : services_) service->advance(days);
}

void MemoryJournalStore::note_change(const std::string& account_id, const std::string& journal,
                                     std::int64_t at) {
  changed_[account_id][journal] = at;
}

std::optional<std::int64_t> MemoryJournalStore::changed_at(const std::string& account_id,
                                                           const std::string& journal) {
  const auto account = changed_.find(account_id);
  if (account == changed_.end()) return std::nullopt;
  const auto found = account->second.find(journal);
  if (found == account->second.end()) return std::nullopt;
  return found->second;
}

void MemoryJournalStore::remove(const std::string& account_id) {
  services_.erase(account_id);
  changed_.erase(account_id);
}

}  // namespace quillex::account_service
