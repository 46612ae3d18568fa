#include "QuillexCore/store/undo_keeper.hpp"

#include <algorithm>

namespace quillex::core_services {

namespace {

// Follows the step's name in its placeholder's name: invisible on the menu, yet telling the placeholder
// apart from the real step.
constexpr std::string_view word_joiner = "\u2060";

}  // namespace

std::shared_ptr<UndoKeeper> UndoKeeper::make(Post post) {
  return std::shared_ptr<UndoKeeper>(new UndoKeeper(std::move(post)));
}

void UndoKeeper::keep(const std::shared_ptr<UndoManager>& manager, const std::string& name,
                      std::function<void()> restore) {
  if (!manager || !(manager->is_undoing() || manager->is_redoing())) return;
  auto relay = std::make_shared<Relay>(
      Relay{name + std::string(word_joiner), manager->is_undoing(), manager, std::move(restore)});
  waiting_.push_back(relay);
  std::weak_ptr<UndoKeeper> keeper = weak_from_this();
  manager->register_undo(relay.get(), [keeper, relay] {
    if (auto self = keeper.lock()) std::erase(self->waiting_, relay);
    relay->restore();
  });
  manager->set_action_name(relay->mark);
  post_([keeper] {
    if (auto self = keeper.lock()) self->settle();
  });
}

void UndoKeeper::settle() {
  auto taken = std::move(waiting_);
  waiting_.clear();
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    const auto& relay = *it;
    auto manager = relay->manager.lock();
    if (!manager) continue;
    const auto top = relay->undoing ? manager->redo_action_name() : manager->undo_action_name();
    if (manager->grouping_level() == 0 && top == relay->mark) {
      if (relay->undoing) {
        manager->redo();
      } else {
        manager->undo();
      }
      continue;
    }
    manager->remove_all_actions(relay.get());
    // Outside an undo the step lands on the undo stack, where a kept undo belongs; a kept redo is lost.
    if (relay->undoing) relay->restore();
  }
}

}  // namespace quillex::core_services
