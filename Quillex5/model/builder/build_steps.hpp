#pragma once

// The steps of the layout builder: snapshots of a family's stored lines, each change written as one undo
// step of the window whose opposite writes back the lines its snapshot holds, and the lines every change
// touched since the builder first showed each family, with what the builder's own changes left in them, so
// that all of it can be put back at once. Whatever puts lines back does so one key of a line at a time, only
// where the base still holds what the builder wrote (`model::lines::put_back_members`): what another window
// or device changed since stays, and the status says so.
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
#include <utility>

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
  // An undo step whose opposite writes `before` back over what `wrote` holds, the lines of `touched` alone.
  void record_step(const std::string& name, const BuildSnapshot& before, const BuildSnapshot& wrote,
                   const std::set<std::string>& touched);
  // Puts the touched lines back as `snapshot` holds them where the base still holds what `wrote` holds,
  // decided again in the write's own transaction and never queued; gives the lines as they were before, and
  // as it left them. Nothing, with nothing written, when the base cannot take it now.
  std::optional<std::pair<BuildSnapshot, BuildSnapshot>> restore(const BuildSnapshot& snapshot,
                                                                 const BuildSnapshot& wrote,
                                                                 const std::set<std::string>& touched);
  // Counts lines a change made outside the builder's steps (an undoable write of the window) as touched,
  // and what the change did to them, from `before` to the family's lines now, as the builder's own.
  void touch(const BuildSnapshot& before, const std::set<std::string>& keys);
  // Puts back everything the builder changed in the family shown since it first showed it, as one step, once
  // what has arrived from the account is in the base.
  void cancel_changes();
  // The builder starts on a family; it shows another (first seen now, or again); it leaves.
  void begin(const std::string& family);
  void show(const std::string& family);
  void forget();

 private:
  // Notes what a change did to the touched lines, from `before` to `after`, as the builder's own.
  void own(const BuildSnapshot& before, const BuildSnapshot& after, const std::set<std::string>& touched);
  // The first snapshot of the family with the builder's own changes over it.
  BuildSnapshot written(const std::string& family) const;
  void discard();

  AppModel& model_;
  std::map<std::string, BuildSnapshot> entries_;
  std::map<std::string, std::set<std::string>> touched_;
  // By family, by line key: what the builder's own changes left of a line (none: erased).
  std::map<std::string, std::map<std::string, std::optional<JSONValue>>> own_;
};

}  // namespace quillex::app
