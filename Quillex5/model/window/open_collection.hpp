#pragma once

// The collection a window has open: its id and store, its families, the schema of the family shown (fields,
// layouts, erased fields), and its lists in their folders, with the ordered entries of one level of the
// sidebar's list tree.
//
//   const auto token = model.collection().observe([&](CollectionChanges changed) {
//     if (changed.any({CollectionChange::Families, CollectionChange::Lists})) rebuild_sidebar();
//   });
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/window/source_content.hpp"
#include "Quillex5/model/window/window_part.hpp"
#include "Quillex5/model/window/window_values.hpp"

namespace quillex::app {

// One row of a level of the sidebar's list tree: a folder or a list.
struct SidebarEntry {
  std::variant<ListFolder, CardList> value;
  const ListFolder* folder() const { return std::get_if<ListFolder>(&value); }
  const CardList* list() const { return std::get_if<CardList>(&value); }
  // "folder:" or "list:" followed by the folder's or the list's id.
  std::string id() const;
  const std::string& name() const;
  double rank() const;
};

enum class CollectionChange { Opened, Store, Families, Schema, TrashedFields, Lists };
using CollectionChanges = Changes<CollectionChange>;

class OpenCollection final : public NoticedPart<CollectionChange> {
 public:
  void collection_closed() override;

  const std::optional<std::string>& id() const { return id_; }
  // Why the open collection could not be read (a damaged or unreadable file); none while it is read and
  // once it is.
  const std::optional<std::string>& refusal() const { return refusal_; }
  const std::shared_ptr<CollectionStore>& store() const { return store_; }
  const std::vector<Family>& families() const { return families_; }
  const std::optional<Family>& family() const { return family_; }
  const std::vector<Field>& fields() const { return fields_; }
  const std::optional<CardLayout>& layout() const { return layout_; }
  const std::optional<CardLayout>& compact_layout() const { return compact_layout_; }
  const std::vector<Field>& trashed_fields() const { return trashed_fields_; }
  const std::vector<CardList>& lists() const { return lists_; }
  const std::vector<ListFolder>& folders() const { return folders_; }
  // The layout the family's cards are drawn with.
  CardLayout shown_layout(bool compact) const;

  // Lists and folders (collection_lists.cpp).
  std::optional<CardList> list(const std::string& id) const;
  CardList new_list(model::lists::ListKind kind) const;
  ListFolder new_folder() const;
  // One level of the list tree, ordered by rank, then name, folders first on a full tie; a folder or list
  // whose folder is unknown stands at the top level.
  std::vector<SidebarEntry> sidebar_entries(const std::optional<std::string>& folder) const;
  // The lists in the folder and in the folders nested in it at any depth.
  std::int64_t list_count(const std::string& folder) const;
  std::vector<CardList> simple_lists() const;

  // Opens the collection of that id, whose reading has yet to land.
  void open(std::string id);
  // What opening the collection read: its store, families, lists and folders.
  void take(const CollectionReading& reading);
  void set_store(std::shared_ptr<CollectionStore> store);
  // Its first reading failed for that reason: the collection stays open with nothing read.
  void refuse(std::string reason);
  // The schema of the family a source shows; none when it shows several.
  void set_schema(std::optional<FamilySchema> schema);
  // Shows that family's schema, read through the store; false when the family is unknown or unread.
  bool show_family(const std::string& id);
  // Reads the shown family's fields, erased fields and layouts again; the failure's text, if any.
  std::optional<std::string> reread_family();
  // Reads the families again, and the family shown with them.
  void read_families();
  void read_lists();
  void take_lists(std::vector<CardList> lists, std::vector<ListFolder> folders);

 private:
  std::optional<std::string> id_;
  std::optional<std::string> refusal_;
  std::shared_ptr<CollectionStore> store_;
  std::vector<Family> families_;
  std::optional<Family> family_;
  std::vector<Field> fields_;
  std::optional<CardLayout> layout_;
  std::optional<CardLayout> compact_layout_;
  std::vector<Field> trashed_fields_;
  std::vector<CardList> lists_;
  std::vector<ListFolder> folders_;
};

}  // namespace quillex::app
