#pragma once

// Puts back a step whose undo or redo could not run (its write unfinished, earlier changes queued, the core
// refusing, images missing), so that the user keeps the same Undo or Redo entry and can try again. During
// the failed undo it registers a placeholder where the step would have gone; on the next turn of the main
// loop it runs the placeholder back, which registers the real step again in its old place.
//
//   auto keeper = UndoKeeper::make(post_to_main_loop);
//   // inside an undo handler that cannot run now:
//   keeper->keep(manager, name, [=] { register_step_again(); });
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuillexCore/store/undo_manager.hpp"

namespace quillex::core_services {

class UndoKeeper : public std::enable_shared_from_this<UndoKeeper> {
 public:
  // Runs a task on the main loop after the current turn.
  using Post = std::function<void(std::function<void()>)>;

  static std::shared_ptr<UndoKeeper> make(Post post);

  // Whether a kept step waits to be settled: no undo runs meanwhile.
  bool is_waiting() const { return !waiting_.empty(); }
  // Keeps a step whose undo or redo is running and cannot complete; nothing outside an undo or redo.
  void keep(const std::shared_ptr<UndoManager>& manager, const std::string& name,
            std::function<void()> restore);
  // Every kept step taken back to where it was, newest first.
  void settle();
  // Drops the kept steps without touching their managers.
  void forget() { waiting_.clear(); }

 private:
  struct Relay {
    std::string mark;
    bool undoing = false;
    std::weak_ptr<UndoManager> manager;
    std::function<void()> restore;
  };

  explicit UndoKeeper(Post post) : post_(std::move(post)) {}

  Post post_;
  std::vector<std::shared_ptr<Relay>> waiting_;
};

}  // namespace quillex::core_services
