#pragma once

// What the review before a newly connected device's first pass shows, and the texts of a device's row: the
// two lists of collections (this device's and the account's), each row saying what the first pass will do
// with its collection; the derived sentences of the review; and when a device last synced and was added. The
// review itself (`FirstPassReview`) reads the account once, through the account object's preview, and starts
// syncing only once the user has confirmed. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/observation.hpp"

namespace quillex::app {

struct ReviewRow {
  // For this device's rows: copied to the account, already there, to this device's trash, erased here. For
  // the account's rows: copied to this device, or already here.
  enum class Outcome { copied, already, to_trash, erased };
  std::string id;
  std::string name;
  std::optional<std::int64_t> cards;
  // Milliseconds since 1970.
  std::optional<std::int64_t> changed;
  Outcome outcome = Outcome::copied;
  bool operator==(const ReviewRow&) const = default;
};

struct ReviewSides {
  std::vector<ReviewRow> device;
  std::vector<ReviewRow> account;
  bool operator==(const ReviewSides&) const = default;
};

namespace review_rows {

// One row per live local collection and per collection of the account out of its trash, each list in the
// order a file browser gives names. `last_change` gives a local collection's last change (none without the
// library).
ReviewSides build(const std::vector<Library::CollectionEntry>& local,
                  const std::vector<AccountListing::Collection>& account, const std::set<std::string>& erased,
                  const std::function<std::optional<std::int64_t>(const std::string&)>& last_change);
// "Cards: 1,234 · changed on 18 Dec 2026", either part alone, or empty.
std::string detail(const ReviewRow& row);
// What the row's outcome line says.
std::string outcome_text(const ReviewRow& row, bool device_side);

bool nothing_in_common(const ReviewSides& sides);
std::string result_text(const ReviewSides& sides);
std::string confirm_message(const ReviewSides& sides);

// "Last sync: …" or "Not synced yet" for a device of the account; this device's own last pass counts when it
// is newer than the service's stamp.
std::string device_sync_text(const AccountDevice& device, const std::optional<std::string>& last_sync,
                             std::int64_t now);
// "Added on …", with the time only when another device of the same name was added the same day; none when the
// device's date does not read.
std::optional<std::string> device_added_text(const AccountDevice& device,
                                             const std::vector<AccountDevice>& among);
// An instant written relative to `now`: "5 minutes ago", "yesterday".
std::string relative_text(std::int64_t at, std::int64_t now);

}  // namespace review_rows

// The review step: reading the account, then the two lists, then the confirmation. Another dialog may show
// the same review: once the review no longer waits without this step having ended it (synced or cancelled
// in the other dialog), this step ends too.
class FirstPassReview final : public std::enable_shared_from_this<FirstPassReview> {
 public:
  explicit FirstPassReview(std::shared_ptr<CloudSync> cloud);
  Observers changed;
  // What follows once syncing has started here.
  std::function<void()> then;
  // The review ended in another dialog.
  std::function<void()> ended_elsewhere;

  const std::optional<ReviewSides>& sides() const { return sides_; }
  // Why reading the account failed.
  const std::optional<std::string>& failure() const { return failure_; }
  bool confirming() const { return confirming_; }
  const std::string address() const { return cloud_->session().email().value_or(""); }

  // Reads the account unless the lists are known; with nothing on either side, syncing starts at once.
  void load();
  // Shows lists read elsewhere (the screenshot tool's pictures of the review).
  void show_sides(ReviewSides sides);
  void retry();
  // "Sync": asks for the confirmation; `confirm(true)` starts syncing, `confirm(false)` only closes it.
  void ask();
  void confirm(bool sync);
  // The step's Cancel ends the review here: what follows is its own, not another dialog's.
  void end_here() { ended_here_ = true; }

 private:
  void start_syncing();

  std::shared_ptr<CloudSync> cloud_;
  Observers::Token following_;
  bool ended_here_ = false;
  std::optional<ReviewSides> sides_;
  std::optional<std::string> failure_;
  bool confirming_ = false;
  bool loading_ = false;
};

}  // namespace quillex::app
