#pragma once

// The sidebar's lists and folders and a family's name and icon, saved and erased by a window: a new list or
// folder is written whole and is no undo step; a change of a known one is the patch of the keys that differ,
// as one undo step; an erasure is final, and a list shown that is gone leaves the sidebar's choice for the
// whole collection.
//
//   model.lists().rename_family(family, "Comics");

#include <functional>
#include <optional>
#include <string>

#include "Quillex5/model/window/window_values.hpp"

namespace quillex::app {

class AppModel;

class ListWriting {
 public:
  explicit ListWriting(AppModel& model) : model_(model) {}
  ListWriting(const ListWriting&) = delete;
  ListWriting& operator=(const ListWriting&) = delete;

  // Writes a new list whole, or a known one as the patch of what differs from `previous` (else from the list
  // held) as one undo step; a new list saved with `is_new` becomes the sidebar's choice.
  void save_list(const CardList& list, const std::optional<CardList>& previous, bool is_new);
  void set_list_appearance(const CardList& list, const std::optional<std::string>& icon,
                           const std::optional<std::string>& color);
  void erase_list(const std::string& id);
  void save_folder(const ListFolder& folder, const std::optional<ListFolder>& previous);
  // Erases the folder, the folders nested in it and their lists; their cards stay.
  void erase_folder(const std::string& id);
  void set_family_appearance(const Family& family, const std::optional<std::string>& icon,
                             const std::optional<std::string>& color);
  void rename_family(const Family& family, const std::string& name);

 private:
  // The sidebar moves to the whole collection when the list it shows is gone.
  void leave_missing_list();
  // Writes the erasure of lists or folders as one undo step, then reads the lists again; a failure goes to
  // the status line.
  void write_erasure(const std::function<LineState(CollectionStore&, const std::string&)>& erasure);

  AppModel& model_;
};

}  // namespace quillex::app
