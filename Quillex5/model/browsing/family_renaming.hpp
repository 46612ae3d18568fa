#pragma once

// The rename of a family asked from the window: the family whose rename dialog is open and the name typed in
// it. The dialog opens when a family is asked and closes, however it closes, when none is.
//
//   model.part<FamilyRenaming>().ask(family);   // the dialog opens with the family's name
//   model.part<FamilyRenaming>().type("Livres");
//   model.part<FamilyRenaming>().rename();      // renames, and closes the dialog
//
// Main thread only.

#include <optional>
#include <string>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

enum class FamilyRenamingChange { Renaming, Name };

class FamilyRenaming final : public NoticedPart<FamilyRenamingChange> {
 public:
  explicit FamilyRenaming(AppModel& model) : model_(model) {}
  // A dialog about a family of one collection does not outlive it.
  void collection_closed() override { cancel(); }

  const std::optional<Family>& renaming() const { return renaming_; }
  const std::string& name() const { return name_; }

  // Opens the dialog on the family, its field holding the family's present name.
  void ask(const Family& family);
  void type(const std::string& name);
  // Renames the family asked, when there still is one, to the name typed (trimmed; an empty or unchanged
  // name writes nothing); the dialog closes in every case.
  void rename();
  void cancel();

 private:
  AppModel& model_;
  std::optional<Family> renaming_;
  std::string name_;
};

}  // namespace quillex::app
