// The sidebar's commands over the window model.
#include "Quillex5/model/browsing/sidebar_commands.hpp"

#include <set>

#include "Quillex5/model/browsing/card_drag.hpp"
#include "Quillex5/model/browsing/list_editing.hpp"
#include "Quillex5/model/browsing/list_members.hpp"
#include "platform_text/characters.hpp"

namespace quillex::app {

bool SidebarCommands::takes_cards(const SidebarItem& row) const {
  if (row.kind == SidebarKind::Trash) {
    // With no source shown the trash takes cards too; only the trash being on show refuses them.
    const auto& source = model_->rows().source();
    return !source || source->kind != SourceKind::Trash;
  }
  // A row whose list is no longer in the collection yields no list, and so refuses the drop just
  // as a list that is not simple does.
  const auto list = row.kind == SidebarKind::List ? model_->collection().list(row.id) : std::nullopt;
  return list && list->kind == model::lists::ListKind::Simple;
}

bool SidebarCommands::drop_cards(const SidebarItem& row, const std::string& dragged) {
  const auto ids = card_drag::card_ids({dragged});
  // This check also guards the dereference of the list below: takes_cards has found that the list
  // exists.
  if (ids.empty() || !takes_cards(row)) return false;
  std::set<std::string> cards(ids.begin(), ids.end());
  if (row.kind == SidebarKind::Trash)
    model_->part<CardQuestions>().ask_trashing(std::move(cards));
  else
    list_members::add_cards(*model_, cards, *model_->collection().list(row.id));
  return true;
}

void SidebarCommands::ask_empty_trash() { list_members::ask_empty_trash(*model_); }

void SidebarCommands::create_folder(ListFolder folder, const std::string& typed) {
  folder.name = list_editing::trimmed_name(typed);
  if (folder.name.empty()) return;
  // No earlier folder is passed, as this one is new; a rename passes the old folder beside the
  // changed one.
  model_->lists().save_folder(folder, std::nullopt);
}

void SidebarCommands::rename_folder(const ListFolder& folder, const std::string& typed) {
  ListFolder renamed = folder;
  renamed.name = list_editing::trimmed_name(typed);
  // Compared after trimming, so typing "  Read " for a folder named "Read" writes nothing.
  if (renamed.name.empty() || platform_text::equal(renamed.name, folder.name)) return;
  model_->lists().save_folder(renamed, folder);
}

void SidebarCommands::move_list(const CardList& list, std::optional<std::string> folder) {
  CardList moved = list;
  // Only the folder changes; the list as it was goes along as the earlier state.
  moved.folder_id = std::move(folder);
  model_->lists().save_list(moved, list, true);
}

}  // namespace quillex::app
