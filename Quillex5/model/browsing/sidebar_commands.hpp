#pragma once

// What the sidebar, its collection picker and its footer ask of the window beyond the parts they show:
// choosing what the window shows, the window's collection as the library lists it, cards dropped on a row,
// the trash's empty command, naming folders and moving a list into a folder.
//
//   SidebarCommands commands(model);
//   if (commands.takes_cards(row)) commands.drop_cards(row, dragged);   // joins a list, or asks to trash
//   commands.rename_folder(folder, "  Read ");                            // renamed "Read"
//
// It holds the window model, so that the views holding it keep the model while they live. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

class SidebarCommands {
 public:
  explicit SidebarCommands(std::shared_ptr<AppModel> model) : model_(std::move(model)) {}

  // Shows the row's source in the window.
  void choose(const SidebarItem& row) { model_->set_sidebar_selection(row); }
  // Whether a new collection can be asked for now: the window is not busy and the list of collections opens.
  bool can_create_collection() const { return model_->can_create_collection(); }
  // The window's collection as the library lists it; none without one.
  std::optional<AppLibrary::Entry> collection_entry() const { return model_->collection_entry(); }
  // Tells the library how many cards the window's collection holds, as a list of collections shows it.
  void report_card_count() { model_->report_card_count(); }

  // Whether cards dropped on the row are taken: by a simple list, and by the trash unless it is shown.
  bool takes_cards(const SidebarItem& row) const;
  // The cards a drag carries, dropped on the row: they join a simple list, or the trash question opens for
  // them. False, changing nothing, when the row takes no cards or the drag carries none.
  bool drop_cards(const SidebarItem& row, const std::string& dragged);
  // The question before emptying the trash when it holds cards, else the trash shown.
  void ask_empty_trash();

  // The name typed for a new folder, trimmed of spaces and tabs; an empty one makes no folder.
  void create_folder(ListFolder folder, const std::string& typed);
  // The same for a folder's new name; its present name again changes nothing.
  void rename_folder(const ListFolder& folder, const std::string& typed);
  // Into the folder, or out of every folder for none.
  void move_list(const CardList& list, std::optional<std::string> folder);

 private:
  std::shared_ptr<AppModel> model_;
};

}  // namespace quillex::app
