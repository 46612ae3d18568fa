// The rename of a group and the question before two groups merge.

#include "Quillex5/model/table/group_renaming.hpp"

#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/table/pane_groups.hpp"
#include "Quillex5/model/table/pane_settings.hpp"

namespace quillex::app {

void GroupRenaming::collection_closed() {
  // The hold lives to the end of the function, so it spans both clears and whatever they note.
  const NoticeHold held(notices_);
  ask(std::nullopt);
  cancel_merge();
}

std::string GroupRenaming::rename_hint() const {
  // No text without an asked rename; a missing field label falls back to a default phrase.
  if (!renaming_) return {};
  const auto label = pane_settings::group_label(model_, 0);
  return phrases::group_rename_hint(static_cast<std::int64_t>(renaming_->cards.size()),
                                    label ? *label : phrases::text("group.defaultLabel"));
}

void GroupRenaming::ask(std::optional<Grouping::Group> group) {
  // The notice depends on what replace_value returns, so ask(nullopt) can run at the end of every
  // rename.
  if (replace_value(renaming_, std::move(group))) notices_.note(GroupRenamingChange::Renaming);
}

void GroupRenaming::rename(const std::string& typed) {
  const NoticeHold held(notices_);
  if (renaming_) {
    const Grouping::Group group = *renaming_;
    // The group's own id is left out of the search, so a new spelling that keeps the same key
    // renames at once instead of asking to merge the group with itself.
    if (auto other = pane_groups::existing_group(model_, typed, group.id)) {
      merging_ = Merge{group, std::move(*other), typed};
      notices_.note(GroupRenamingChange::Merging);
    } else {
      pane_groups::rename_group(model_, group, typed);
    }
  }
  ask(std::nullopt);
}

void GroupRenaming::merge() {
  if (!merging_) return;
  // Copied out first, because cancel_merge empties merging_ before the rename runs.
  const Merge asked = *merging_;
  cancel_merge();
  pane_groups::rename_group(model_, asked.group, asked.name);
}

void GroupRenaming::cancel_merge() {
  if (replace_value(merging_, std::optional<Merge>())) notices_.note(GroupRenamingChange::Merging);
}

}  // namespace quillex::app
