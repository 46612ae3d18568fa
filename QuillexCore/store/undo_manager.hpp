#pragma once

// The undo stack of one window. Steps are groups of actions, each action a handler with the target it
// belongs to. What a handler registers while an undo runs lands on the redo stack, while a redo runs on the
// undo stack; a registration outside both lands on the undo stack and empties the redo stack.
//
//   manager.register_undo(&card, [=] { put_back(old_value); });
//   manager.set_action_name("Typing");
//   manager.undo();   // runs the handler; what it registers becomes the redo step, named "Typing"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillex::core_services {

class UndoManager {
 public:
  using Handler = std::function<void()>;

  // Adds an action to the open group, or as a step of its own when none is open.
  void register_undo(const void* target, Handler handler);
  // Names the open group, or else the step registered last.
  void set_action_name(std::string name);

  // Groups nest; the outermost end makes the actions registered meanwhile one step.
  void begin_group();
  void end_group();
  int grouping_level() const { return level_; }

  bool can_undo() const { return !undo_stack_.empty(); }
  bool can_redo() const { return !redo_stack_.empty(); }
  // Runs the top step's actions, the last registered first. Open groups are closed first.
  void undo();
  void redo();
  bool is_undoing() const { return running_ == Running::Undo; }
  bool is_redoing() const { return running_ == Running::Redo; }
  // The name of the step on top of each stack; empty when none.
  std::string undo_action_name() const;
  std::string redo_action_name() const;

  // Every action of the target taken out of both stacks; steps left without action go.
  void remove_all_actions(const void* target);
  void remove_all_actions();

 private:
  struct Action {
    const void* target;
    Handler handler;
  };
  struct Step {
    std::vector<Action> actions;
    std::string name;
  };
  enum class Running { None, Undo, Redo };

  void push(Step step);
  void run(std::vector<Step>& from, Running running);

  std::vector<Step> undo_stack_;
  std::vector<Step> redo_stack_;
  // The step gathering registrations: an open group, or what an undo or redo registers.
  std::optional<Step> open_;
  int level_ = 0;
  Running running_ = Running::None;
};

}  // namespace quillex::core_services
