#pragma once

// The progress of the pass under way, as the core tells it event by event: one item per collection the pass
// planned, named as the meta base names it, with the stage it is at and what came; whether it is to be shown
// (at once on a device without collections, else a second after the pass planned its collections); and the
// collections the pass merged lines into, which the windows read again once it ends. Main thread only.
//
//   progress.planned(collections, receiving);
//   progress.step(collection, stage);
//   auto token = progress.observe([&](ProgressChanges) {
//     if (progress.shows() && progress.current()) draw(*progress.current());
//   });

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/account/account_context.hpp"
#include "Quillex5/model/account/sync_progress.hpp"
#include "Quillex5/model/observation.hpp"

namespace quillex::app {

enum class ProgressChange { Items, Shown };
using ProgressChanges = Changes<ProgressChange>;

class PassProgress final : public Noticed<ProgressChange> {
 public:
  // What the user saw of a pass: how many items, and whether it was receiving.
  struct Seen {
    std::size_t items = 0;
    bool receiving = false;
  };

  explicit PassProgress(const AccountContext& context) : context_(context) {}

  // The running pass's progress (kept, paused, after a failure).
  const std::optional<SyncProgress>& current() const { return current_; }
  bool shows() const { return shows_; }
  // None when the progress was not shown.
  std::optional<Seen> seen() const;

  // The pass planned its collections; `receiving` while no change waits to be sent.
  void planned(const std::vector<std::string>& collections, bool receiving);
  void step(const std::string& collection, const core_services::PassStage& stage);
  void finished(const std::string& collection);
  // The pass failed and will pick up by itself.
  void pause();
  void clear();
  // The collections lines were merged into since the last time they were taken.
  std::set<std::string> take_received();

 private:
  // The collections' names as the meta base gives them at this moment: the pass merges the account's list
  // into it before it plans the collections, ahead of the library's list.
  std::map<std::string, std::string> names() const;

  const AccountContext& context_;
  std::optional<SyncProgress> current_;
  bool shows_ = false;
  Delayed showing_;
  std::set<std::string> received_;
};

}  // namespace quillex::app
