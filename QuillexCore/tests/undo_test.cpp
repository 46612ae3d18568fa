// The undo stack of a window and the keeper that puts back a step whose undo or redo could not run.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuillexCore/store/undo_keeper.hpp"
#include "QuillexCore/store/undo_manager.hpp"

namespace quillex::core_services {
namespace {

// A value changed by undoable steps, each registering its own reverse.
struct Counter {
  std::shared_ptr<UndoManager> manager = std::make_shared<UndoManager>();
  int value = 0;

  // The registered reverse calls set again, so running it during an undo registers the opposite
  // step, which becomes the redo. Going from 1 to 2 registers set(1); undoing that registers
  // set(2).
  void set(int next, const std::string& name) {
    const int old = value;
    value = next;
    manager->register_undo(this, [this, old, name] { set(old, name); });
    manager->set_action_name(name);
  }
};

TEST(UndoManager, UndoFillsRedoAndANewStepEmptiesIt) {
  Counter counter;
  counter.set(1, "One");
  counter.set(2, "Two");
  EXPECT_EQ(counter.manager->undo_action_name(), "Two");
  counter.manager->undo();
  EXPECT_EQ(counter.value, 1);
  EXPECT_EQ(counter.manager->redo_action_name(), "Two");
  EXPECT_EQ(counter.manager->undo_action_name(), "One");
  counter.manager->redo();
  EXPECT_EQ(counter.value, 2);
  EXPECT_EQ(counter.manager->undo_action_name(), "Two");
  counter.manager->undo();
  // One undo has just left "Two" to redo; a fresh step makes that future unreachable.
  counter.set(5, "Five");
  EXPECT_FALSE(counter.manager->can_redo());
}

TEST(UndoManager, GroupsAreOneStepAndActionsGoByTarget) {
  Counter counter;
  int other = 0;
  // Both actions go into one step, named by the only one that sets a name. A single undo therefore
  // resets the value to 0 and runs the other target's action.
  counter.manager->begin_group();
  counter.set(1, "Both");
  counter.manager->register_undo(&other, [&other] { other = -1; });
  counter.manager->end_group();
  EXPECT_EQ(counter.manager->undo_action_name(), "Both");
  counter.manager->undo();
  EXPECT_EQ(counter.value, 0);
  EXPECT_EQ(other, -1);

  counter.manager->register_undo(&other, [&other] { other = 7; });
  // The undo above emptied the undo stack, so once this target's action is removed nothing is left
  // to undo.
  counter.manager->remove_all_actions(&other);
  EXPECT_FALSE(counter.manager->can_undo());
}

// A window that undoes through the keeper: while `blocked`, its handler keeps the step.
struct Window {
  Counter counter;
  std::vector<std::function<void()>> main_loop;
  // Tasks handed over by the keeper wait in main_loop until turn() runs them, so a test can look
  // at the state in between. The closure holds `this`, so a Window must stay where it was built.
  std::shared_ptr<UndoKeeper> keeper =
      UndoKeeper::make([this](std::function<void()> task) { main_loop.push_back(std::move(task)); });
  bool blocked = false;
  int restored = 0;

  void step(int next, const std::string& name) {
    const int old = counter.value;
    counter.value = next;
    register_step(old, next, name);
  }
  // `to` is the value this step puts back and `from` the one it leaves. A step that runs registers
  // itself with the two swapped.
  void register_step(int to, int from, const std::string& name) {
    counter.manager->register_undo(this, [this, to, from, name] {
      if (blocked) {
        // The value is left alone, and the closure registers the step with `to` and `from`
        // unswapped, because the step has not run.
        keeper->keep(counter.manager, name, [this, to, from, name] {
          ++restored;
          register_step(to, from, name);
        });
        return;
      }
      counter.value = to;
      register_step(from, to, name);
    });
    counter.manager->set_action_name(name);
  }
  void turn() {
    // The list is taken out first, so a task queued by a running one waits for the next turn and
    // cannot disturb this loop.
    auto tasks = std::move(main_loop);
    main_loop.clear();
    for (auto& task : tasks) task();
  }
};

TEST(UndoKeeper, AKeptUndoComesBackOnTheUndoStack) {
  Window window;
  window.step(1, "Typing");
  window.blocked = true;
  window.counter.manager->undo();
  EXPECT_TRUE(window.keeper->is_waiting());
  // Until the loop turns, a placeholder stands on the redo stack. Its name ends in an invisible
  // word joiner, which tells it from a real "Typing".
  EXPECT_EQ(window.counter.manager->redo_action_name(), "Typing\u2060");
  EXPECT_EQ(window.counter.value, 1);

  window.turn();
  EXPECT_FALSE(window.keeper->is_waiting());
  EXPECT_EQ(window.restored, 1);
  EXPECT_EQ(window.counter.manager->undo_action_name(), "Typing");
  EXPECT_FALSE(window.counter.manager->can_redo());

  window.blocked = false;
  window.counter.manager->undo();
  EXPECT_EQ(window.counter.value, 0);
}

// The mirror case: the kept step must return to the redo stack, with nothing left to undo. The
// last redo then brings the value from 0 to 1.
TEST(UndoKeeper, AKeptRedoComesBackOnTheRedoStack) {
  Window window;
  window.step(1, "Typing");
  window.counter.manager->undo();
  window.blocked = true;
  window.counter.manager->redo();
  window.turn();
  EXPECT_EQ(window.counter.manager->redo_action_name(), "Typing");
  EXPECT_FALSE(window.counter.manager->can_undo());
  window.blocked = false;
  window.counter.manager->redo();
  EXPECT_EQ(window.counter.value, 1);
}

TEST(UndoKeeper, TwoKeptUndosKeepTheirOrder) {
  Window window;
  window.step(1, "First");
  window.step(2, "Second");
  window.blocked = true;
  // The blocked undos take "Second" and then "First". Restoring them in that same order would
  // leave "First" on top, so the checks below expect "Second" first.
  window.counter.manager->undo();
  window.counter.manager->undo();
  window.turn();
  EXPECT_EQ(window.restored, 2);
  EXPECT_EQ(window.counter.manager->undo_action_name(), "Second");
  window.blocked = false;
  window.counter.manager->undo();
  EXPECT_EQ(window.counter.manager->undo_action_name(), "First");
}

TEST(UndoKeeper, AnotherStepOnTopRestoresAnUndoAndLosesARedo) {
  Window window;
  window.step(1, "Typing");
  window.blocked = true;
  window.counter.manager->undo();
  window.counter.manager->register_undo(&window.counter, [] {});  // empties the redo stack
  window.turn();
  EXPECT_EQ(window.restored, 1);
  EXPECT_EQ(window.counter.manager->undo_action_name(), "Typing");

  Window redoing;
  redoing.step(1, "Typing");
  redoing.counter.manager->undo();
  redoing.blocked = true;
  redoing.counter.manager->redo();
  // The group is still open when the loop turns. The redo is then given up instead of being
  // restored, and the empty group leaves no step of its own.
  redoing.counter.manager->begin_group();
  redoing.turn();
  redoing.counter.manager->end_group();
  EXPECT_EQ(redoing.restored, 0);
  EXPECT_FALSE(redoing.counter.manager->can_redo());
  EXPECT_FALSE(redoing.counter.manager->can_undo());
}

TEST(UndoKeeper, KeepsNothingOutsideAnUndoAndForgets) {
  Window window;
  // No undo or redo is running here, so there is no step to put back; the null manager on the next
  // line is ignored in the same way.
  window.keeper->keep(window.counter.manager, "Typing", [&window] { ++window.restored; });
  window.keeper->keep(nullptr, "Typing", [&window] { ++window.restored; });
  EXPECT_FALSE(window.keeper->is_waiting());

  window.step(1, "Typing");
  window.blocked = true;
  window.counter.manager->undo();
  // The loop still turns afterwards, but nothing is restored.
  window.keeper->forget();
  EXPECT_FALSE(window.keeper->is_waiting());
  window.turn();
  EXPECT_EQ(window.restored, 0);

  // The placeholder run from the menu restores the step itself.
  Window menu;
  menu.step(1, "Typing");
  menu.blocked = true;
  menu.counter.manager->undo();
  // This redo runs the placeholder, which restores the step at once. The later turn must not
  // restore it again, hence the count of 1 both times.
  menu.counter.manager->redo();
  EXPECT_FALSE(menu.keeper->is_waiting());
  EXPECT_EQ(menu.restored, 1);
  menu.turn();
  EXPECT_EQ(menu.restored, 1);
  EXPECT_EQ(menu.counter.manager->undo_action_name(), "Typing");

  // A manager gone by settling time: the relay is dropped.
  Window gone;
  gone.step(1, "Typing");
  gone.blocked = true;
  gone.counter.manager->undo();
  // The step's closures hold the Window and not the manager, so this drops the Window's reference
  // to it. A restore after this would register on a null manager.
  gone.counter.manager.reset();
  gone.turn();
  EXPECT_EQ(gone.restored, 0);
}

}  // namespace
}  // namespace quillex::core_services
