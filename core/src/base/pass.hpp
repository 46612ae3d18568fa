#pragma once

// A pass of the account as the application starts it: `sync_account` runs one over the application's
// transport, places, codec and observer and answers what the application reads again, draws again and
// says; `preview_account` shows what the account holds before anything is exchanged. Both block their
// caller, which runs them on a thread of its own.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/pass_records.hpp"
#include "journal/account.hpp"
#include "services/services.hpp"
#include "store/mass_deletion.hpp"

namespace quillex::base::pass {

// The deletions of one journal that the mass-deletion guard held back. Immutable: safe to read from any
// thread.
class HeldDeletions {
 public:
  explicit HeldDeletions(store::mass_deletion::MassDeletion held) : held_(std::move(held)) {}

  const store::mass_deletion::MassDeletion& deletions() const { return held_; }

  // The counted deletions by table name.
  std::map<std::string, std::int64_t> counts_by_table() const;

 private:
  const store::mass_deletion::MassDeletion held_;
};

// What a pass of the account did; lists of collections in ascending order of their ids.
struct SyncReport {
  bool meta_passed = false;
  // The collections that had something to read or send.
  std::vector<std::string> passed;
  // Deleted on another device: their base and their window go.
  std::vector<std::string> deleted;
  // Their lines changed: what their windows show is read again.
  std::vector<std::string> changed;
  // They got thumbnails: what their windows show is drawn again.
  std::vector<std::string> images_arrived;
  std::map<std::string, std::vector<std::string>> changed_cards;
  std::map<std::string, std::int64_t> images_sent;
  std::map<std::string, std::vector<std::string>> images_waiting;
  std::map<std::string, std::int64_t> images_busy;
  std::map<std::string, std::vector<std::string>> images_compared;
  // The lines no batch can carry, by collection.
  std::map<std::string, std::vector<std::string>> too_heavy;
  std::vector<SyncFailure> failed;
  // By journal: a collection's id, or "meta" for the list of collections.
  std::map<std::string, std::shared_ptr<HeldDeletions>> mass_deletions;
  // A batch of a newer format was met.
  bool needs_update = false;

  static SyncReport from(journal::account::AccountReport report);
};

// One pass of the account.
std::expected<SyncReport, SyncProblem> sync_account(const SyncPass& asked,
                                                    boundary::CloudTransport& transport,
                                                    boundary::SyncPlaces& places,
                                                    std::shared_ptr<boundary::ImageCodec> codec,
                                                    SyncObserver& observer);

// The account's list of collections read into the base at `meta`, a base apart that the caller throws
// away; nothing is sent and no image is read.
std::expected<AccountPreview, SyncProblem> preview_account(boundary::CloudTransport& transport,
                                                           std::string_view meta, std::string_view device,
                                                           std::string_view account);

}  // namespace quillex::base::pass
