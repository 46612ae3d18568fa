// The rename of a family and the name typed for it.

#include "Quillex5/model/browsing/family_renaming.hpp"

namespace quillex::app {

void FamilyRenaming::ask(const Family& family) {
  const NoticeHold held(notices_);
  type(family.name);
  if (replace_value(renaming_, std::optional<Family>(family))) notices_.note(FamilyRenamingChange::Renaming);
}

void FamilyRenaming::type(const std::string& name) {
  if (replace_value(name_, name)) notices_.note(FamilyRenamingChange::Name);
}

void FamilyRenaming::rename() {
  const NoticeHold held(notices_);
  if (renaming_) {
    // A copy, because cancel empties renaming_ before the family is used.
    const Family family = *renaming_;
    // The dialog closes before the rename is asked; cancel leaves name_ alone, so the typed name
    // is still there for the next line.
    cancel();
    model_.lists().rename_family(family, name_);
  }
  // With no family asked this changes nothing and notes nothing.
  cancel();
}

void FamilyRenaming::cancel() {
  if (replace_value(renaming_, std::optional<Family>())) notices_.note(FamilyRenamingChange::Renaming);
}

}  // namespace quillex::app
