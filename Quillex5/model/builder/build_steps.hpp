#pragma once

// The steps of the layout builder: snapshots of a family's stored lines, each change written as one undo
// step of the window whose opposite writes back the lines its snapshot holds, and the lines every change
// touched since the builder first showed each family, so that all of it can be put back at once.
//
//   const BuildSnapshot before = steps.snapshot(family);
//   steps.write(phrases::text("undo.layout"), before, change, {}, at);   // one undo step
//   steps.cancel_changes();                                            // the family as first shown
//
// A part of the window, reached through `Builder`; main thread only.

#include <map>
#include <optional>
#include <set>
#include <string>

#include "Quillex5/model/builder/build_values.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

enum class BuildStepsChange { Steps };

class BuildSteps final : public NoticedPart<BuildStepsChange> {
 public:
  explicit BuildSteps(AppModel& model) : model_(model) {}
  void collection_closed() override { forget(); }

  // The family's lines as the builder first showed them, by family.
  const std::map<std::string, BuildSnapshot>& entries() const { return entries_; }
  // The family's stored lines now (of the family shown with none).
  BuildSnapshot snapshot(const std::optional<std::string>& family) const;
  // Whether the family shown differs from what the builder first showed of it.
  bool has_changes() const;
  // The window's clock now, as a line's instant.
  std::string now() const;
  // The layout's line under the family id, marked with the instant and the window's device.
  JSONValue layout_line(const CardLayout& layout, const std::string& family, const std::string& at) const;

  // The write of one builder change: no core undo step, then its own undo step, then the family read again.
  void write(const std::string& name, const BuildSnapshot& before, const LineState& change,
             const LinePatch& patch, const std::string& at);
  // An undo step whose opposite writes `before` back, the lines of `touched` alone.
  void record_step(const std::string& name, const BuildSnapshot& before,
                   const std::set<std::string>& touched);
  void restore(const BuildSnapshot& snapshot, const std::set<std::string>& touched);
  // Counts lines a change made outside the builder's steps (an undoable write of the window) as touched.
  void touch(const std::string& family, const std::set<std::string>& keys);
  // Puts back everything changed in the family shown since the builder first showed it, as one step.
  void cancel_changes();
  // The builder starts on a family; it shows another (first seen now, or again); it leaves.
  void begin(const std::string& family);
  void show(const std::string& family);
  void forget();

 private:
  AppModel& model_;
  std::map<std::string, BuildSnapshot> entries_;
  std::map<std::string, std::set<std::string>> touched_;
};

}  // namespace quillex::app
