#pragma once

// The rename of a group asked from the window: the group whose rename is asked, and the rename waiting for
// the user's word when the new name folds to another group of the pane, which would merge the two.
//
//   model.part<GroupRenaming>().ask(group);     // the rename dialog opens with the group's name
//   model.part<GroupRenaming>().rename("Red");  // renames, or waits for the merge question
//
// Main thread only.

#include <optional>
#include <string>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

enum class GroupRenamingChange { Renaming, Merging };

class GroupRenaming final : public NoticedPart<GroupRenamingChange> {
 public:
  struct Merge {
    Grouping::Group group;
    Grouping::Group into;
    std::string name;
    bool operator==(const Merge&) const = default;
  };

  explicit GroupRenaming(AppModel& model) : model_(model) {}
  void collection_closed() override;

  const std::optional<Grouping::Group>& renaming() const { return renaming_; }
  const std::optional<Merge>& merging() const { return merging_; }
  // What the rename dialog says: the field its name is written in, and how many cards take it.
  std::string rename_hint() const;

  // None closes the rename dialog.
  void ask(std::optional<Grouping::Group> group);
  // The name as typed: a name that would merge waits for `merge`, any other renames at once; the rename
  // dialog closes in every case.
  void rename(const std::string& typed);
  // The merge asked is done; none waits any more.
  void merge();
  void cancel_merge();

 private:
  AppModel& model_;
  std::optional<Grouping::Group> renaming_;
  std::optional<Merge> merging_;
};

}  // namespace quillex::app
