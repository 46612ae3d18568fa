/*
 * Keeps two stacks of steps and routes each registration by whether an undo, a redo or neither is
 * running. Registrations gather in `open_` while a group is open or handlers run, and `push` then
 * chooses the stack. `run` serves both directions: it takes a step off one stack and turns what
 * its handlers register into the step for the other.
 */
#include "QuillexCore/store/undo_manager.hpp"

#include <algorithm>
#include <utility>

namespace quillex::core_services {

void UndoManager::register_undo(const void* target, Handler handler) {
  if (open_) {
    open_->actions.push_back({target, std::move(handler)});
    return;
  }
  Step step;
  step.actions.push_back({target, std::move(handler)});
  push(std::move(step));
}

void UndoManager::set_action_name(std::string name) {
  if (open_) {
    open_->name = std::move(name);
    return;
  }
  auto& stack = running_ == Running::Undo ? redo_stack_ : undo_stack_;
  if (!stack.empty()) stack.back().name = std::move(name);
}

void UndoManager::begin_group() {
  // Inside a running handler `open_` is already engaged, so a group begun there joins the opposite
  // step instead of replacing it.
  if (level_++ == 0 && !open_) open_.emplace();
}

void UndoManager::end_group() {
  if (level_ == 0) return;
  // While handlers run, `open_` belongs to `run`, which collects it itself.
  if (--level_ > 0 || running_ != Running::None || !open_) return;
  Step step = std::move(*open_);
  open_.reset();
  if (!step.actions.empty()) push(std::move(step));
}

void UndoManager::push(Step step) {
  switch (running_) {
    case Running::Undo:
      redo_stack_.push_back(std::move(step));
      return;
    case Running::Redo:
      undo_stack_.push_back(std::move(step));
      return;
    case Running::None:
      undo_stack_.push_back(std::move(step));
      redo_stack_.clear();
      return;
  }
}

void UndoManager::undo() { run(undo_stack_, Running::Undo); }

void UndoManager::redo() { run(redo_stack_, Running::Redo); }

void UndoManager::run(std::vector<Step>& from, Running running) {
  while (level_ > 0) end_group();
  // Checked after the groups are closed: a group just closed can be undone at once, whereas before
  // a redo it empties the redo stack and nothing runs.
  if (from.empty() || running_ != Running::None) return;
  // Taken off before any handler runs, so handlers may change the stacks without disturbing the
  // loop below.
  Step step = std::move(from.back());
  from.pop_back();
  running_ = running;
  // What the handlers register becomes the opposite step, under the same name unless they rename it.
  open_.emplace();
  open_->name = step.name;
  for (auto it = step.actions.rbegin(); it != step.actions.rend(); ++it) it->handler();
  Step opposite = std::move(*open_);
  open_.reset();
  // Pushed while `running_` is still set; with `None` the step would land on the undo stack and
  // clear the redo stack.
  if (!opposite.actions.empty()) push(std::move(opposite));
  running_ = Running::None;
}

std::string UndoManager::undo_action_name() const {
  return undo_stack_.empty() ? std::string() : undo_stack_.back().name;
}

std::string UndoManager::redo_action_name() const {
  return redo_stack_.empty() ? std::string() : redo_stack_.back().name;
}

void UndoManager::remove_all_actions(const void* target) {
  const auto drop = [target](std::vector<Step>& stack) {
    for (auto& step : stack) {
      std::erase_if(step.actions, [target](const Action& action) { return action.target == target; });
    }
    std::erase_if(stack, [](const Step& step) { return step.actions.empty(); });
  };
  drop(undo_stack_);
  drop(redo_stack_);
  if (open_) {
    std::erase_if(open_->actions, [target](const Action& action) { return action.target == target; });
  }
}

void UndoManager::remove_all_actions() {
  undo_stack_.clear();
  redo_stack_.clear();
  // Emptied but left engaged, because `run` dereferences it after the handlers.
  if (open_) open_->actions.clear();
}

}  // namespace quillex::core_services
