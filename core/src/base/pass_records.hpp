#pragma once

// The values around a pass of the account that cross to the application: what a pass is asked, what it
// tells while it runs, why it stopped, and what the account holds before a first pass.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "journal/account.hpp"
#include "journal/errors.hpp"
#include "journal/pass.hpp"
#include "model/lines.hpp"
#include "platform_text/keyed.hpp"
#include "services/services.hpp"

namespace quillex::base::pass {

using boundary::CloudHeader;
using boundary::CloudRequest;
using boundary::CloudResponse;
using boundary::CloudUnreachable;
using journal::pass::CardsHere;
using journal::pass::ReceivingCards;
using journal::pass::ReceivingImages;
using journal::pass::Sending;
using journal::pass::SyncStage;

// What one pass is asked.
struct SyncPass {
  // The base of the list of collections, whose journal is "meta".
  std::string meta;
  std::string device;
  // The account the device is signed in to, as its session names it.
  std::string account;
  // The instant of the pass.
  std::string now;
  // The journals whose held deletions the user let go.
  std::vector<std::string> send_mass_deletion;
  // The collections whose images were compared with the account a little while ago.
  std::vector<std::string> compared_recently;
};

// Why a pass, or the pass of one collection, stopped.
struct CloudProblem {
  std::string code;
  std::int64_t status = 0;
  std::optional<std::int64_t> retry_after;
  std::optional<std::string> message;
  bool operator==(const CloudProblem&) const = default;
};
struct BaseProblem {
  std::string message;
  bool operator==(const BaseProblem&) const = default;
};
struct DiskProblem {
  std::string message;
  bool operator==(const DiskProblem&) const = default;
};
struct CancelledProblem {
  bool operator==(const CancelledProblem&) const = default;
};

class SyncProblem {
 public:
  using Variant = std::variant<CloudProblem, BaseProblem, DiskProblem, CancelledProblem>;

  explicit SyncProblem(Variant problem) : problem_(std::move(problem)) {}
  // A collection's failure: a base's message without its SQLite codes, the service's refusal as it came.
  static SyncProblem of(const journal::PassError& error);

  const Variant& variant() const { return problem_; }
  // "code (status): message", the status written even when 0; a base's or a file's message alone;
  // "cancelled".
  std::string display() const;

  bool operator==(const SyncProblem&) const = default;

 private:
  Variant problem_;
};

// A collection whose pass failed while the others went on.
struct SyncFailure {
  std::string collection;
  SyncProblem problem;
};

// What a pass of the account is doing.
using journal::account::Finished;
using journal::account::Planned;
using journal::account::Step;
using SyncEvent = journal::account::PassEvent;

// What the application shows of a pass: told on the pass's thread; the application hands the event to
// its own thread and returns at once.
class SyncObserver {
 public:
  virtual ~SyncObserver() = default;
  virtual void event(const SyncEvent& event) = 0;
};

// A collection of the account's list before anything is exchanged.
struct AccountCollection {
  std::string id;
  std::string name;
  std::optional<std::string> illustration;
  std::optional<std::string> frame;
  std::optional<std::string> trashed_at;
  // The last change of its collection on the account.
  std::optional<std::string> changed_at;
  bool operator==(const AccountCollection&) const = default;
};

struct AccountPreview {
  std::vector<AccountCollection> collections;
  // The collections the account erased for good.
  std::vector<std::string> deleted;
};

using ChangedAt = platform_text::KeyedMap<std::string, platform_text::Bytes>;

// The collections of the account's list, from its lines of table "collections" in their order: a line
// without a text "name" gives none; "illustration", "frame" and "trashedAt" count when they are texts.
std::vector<AccountCollection> account_collections(const quillex::model::lines::LineState::Lines& lines,
                                                   const ChangedAt& changed_at);

}  // namespace quillex::base::pass
