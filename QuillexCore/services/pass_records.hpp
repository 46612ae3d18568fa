#pragma once

// The application's records of a pass of the account: what it did (`PassReport`), what it is doing
// (`PassEvent`, `PassStage`), what the account holds before a first pass (`AccountListing`), and the handle
// on the deletions it held back for one journal (`HeldBack`). They are made from the core's records on the
// pass's thread; the rest of the application reads these, never the core's. Every failure of a core sync or
// image call becomes a `CloudError` through `cloud_error_of`.

#include <cstdint>
#include <exception>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "QuillexCore/services/cloud_records.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::core_services {

// What one collection's pass is doing; every count as the core told it.
struct PassStage {
  // Lines left to send that went through, each with its images before it.
  struct Sending {
    std::int64_t done = 0;
    std::int64_t total = 0;
    bool operator==(const Sending&) const = default;
  };
  // Batches (or parts of a snapshot) read, and the cards the collection holds so far.
  struct ReceivingCards {
    std::int64_t cards = 0;
    std::int64_t done = 0;
    std::int64_t total = 0;
    bool operator==(const ReceivingCards&) const = default;
  };
  // Thumbnails read.
  struct ReceivingImages {
    std::int64_t done = 0;
    std::int64_t total = 0;
    bool operator==(const ReceivingImages&) const = default;
  };
  // Its cards are here: a window can show the collection, its images still coming.
  struct CardsHere {
    bool operator==(const CardsHere&) const = default;
  };
  std::variant<Sending, ReceivingCards, ReceivingImages, CardsHere> value;
  bool operator==(const PassStage&) const = default;
};

// What the pass as a whole is doing.
struct PassEvent {
  // The collections the pass will work on, in their order, once the collection list is read.
  struct Planned {
    std::vector<std::string> collections;
    bool operator==(const Planned&) const = default;
  };
  struct Step {
    std::string collection;
    PassStage stage;
    bool operator==(const Step&) const = default;
  };
  // Done with it, or it failed (it is then in the report's failures).
  struct Finished {
    std::string collection;
    bool operator==(const Finished&) const = default;
  };
  std::variant<Planned, Step, Finished> value;
  bool operator==(const PassEvent&) const = default;
};

// The deletions a pass held back for one journal: their counts by table, read from the core once when the
// handle is made, and their putting back. Letting them go is the next pass's business (it names the journal).
class HeldBack {
 public:
  struct NotPutBack {
    // The disk is full.
    bool no_room = false;
    // The base's refusal, its kind and its own message, for diagnostics.
    std::string description;
    bool operator==(const NotPutBack&) const = default;
  };

  explicit HeldBack(std::shared_ptr<bridge::HeldDeletions> held);

  const std::map<std::string, std::int64_t>& counts_by_table() const { return counts_; }
  // Puts them back into the collection's base at `base` in one transaction, each line as it was before them.
  // The base is opened patient: a base another connection holds is waited for like every writer waits. Blocks
  // its thread: call it on the thread of the core's calls. A refusal of the base is `NotPutBack`; any other
  // failure is thrown as it came.
  std::expected<void, NotPutBack> put_back(const std::string& base) const;

 private:
  std::shared_ptr<bridge::HeldDeletions> held_;
  std::map<std::string, std::int64_t> counts_;
};

struct PassReport {
  // The journal of the collection list had something to read or send.
  bool meta_passed = false;
  // Collections that had something to read or send, in their order.
  std::vector<std::string> passed;
  // Collections deleted on another device: their base and their window go.
  std::vector<std::string> deleted;
  // Collections whose lines changed, and those that received thumbnails.
  std::vector<std::string> changed;
  std::vector<std::string> images_arrived;
  // By collection: the cards another device changed, how many image sizes were sent, the images that wait for
  // room on the account, how long the busy image service asked to wait (seconds), the images compared in this
  // pass whose large size nobody has any more, the lines no batch can carry.
  std::map<std::string, std::set<std::string>> changed_cards;
  std::map<std::string, std::int64_t> images_sent;
  std::map<std::string, std::set<std::string>> images_waiting;
  std::map<std::string, std::int64_t> images_busy;
  std::map<std::string, std::set<std::string>> images_compared;
  std::map<std::string, std::set<std::string>> too_heavy;
  // The collections whose own pass failed while the others went on.
  std::map<std::string, CloudError> failed;
  // By journal (a collection's id, or the collection list's under `bridge::metaJournal()`).
  std::map<std::string, std::shared_ptr<HeldBack>> mass_deletions;
  // A batch of a newer format arrived: the application is to be updated.
  bool needs_update = false;
};

// The account's list of collections before anything is exchanged.
struct AccountListing {
  struct Collection {
    std::string id;
    std::string name;
    std::optional<std::string> illustration;
    std::optional<std::string> frame;
    std::optional<std::string> trashed_at;
    // The collection's last change on the account; none from a service of before.
    std::optional<std::string> changed_at;
    bool operator==(const Collection&) const = default;
  };
  std::vector<Collection> collections;
  // The collections the account erased for good, which a pass would take from this device too.
  std::set<std::string> deleted;
  bool operator==(const AccountListing&) const = default;
};

PassStage pass_stage_of(const bridge::SyncStage& stage);
PassEvent pass_event_of(const bridge::SyncEvent& event);
// Reads the held deletions' counts from the core: call it on the pass's thread. A collection failing twice
// keeps its first failure.
PassReport pass_report_of(const bridge::SyncReport& report);
AccountListing account_listing_of(const bridge::AccountPreview& preview);

// The error a core problem stands for: the service's refusal as it came, "network" when it did not answer,
// "unexpected" with the problem's message for a base or a disk, and with "cancelled" for a stopped pass.
CloudError cloud_error_of(const bridge::SyncProblem& problem);
// The same for whatever a core call threw: a `CloudError` kept, any other error "unexpected" with its text.
CloudError cloud_error_of(const std::exception_ptr& thrown);

}  // namespace quillex::core_services
