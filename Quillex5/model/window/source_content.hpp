#pragma once

// What a collection window shows comes from: the sidebar's choice, the source it reads (a family, a list, all
// cards or the trash), and what one source shows, read in one pass off the main thread through a store of
// the caller's.
//
//   CollectionStore store(path, false);
//   const SourceContent books = SourceContent::read(store, {SourceKind::Family, "B"}, families, lists,
//                                                   today_key(now), "EUR");

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/window/row_list.hpp"
#include "Quillex5/model/window/search_keys.hpp"
#include "Quillex5/model/window/table_values.hpp"
#include "Quillex5/model/window/window_values.hpp"

namespace quillex::app {

enum class SidebarKind { Collection, Family, List, Trash, ErasedFields };
// What the sidebar has chosen; the id is empty for the trash and the erased fields.
struct SidebarItem {
  SidebarKind kind = SidebarKind::Collection;
  std::string id;
  bool operator==(const SidebarItem&) const = default;
};

enum class SourceKind { Family, List, All, Trash };
// What the rows come from; the id is empty for all cards and the trash.
struct Source {
  SourceKind kind = SourceKind::All;
  std::string id;
  bool operator==(const Source&) const = default;
};

struct SourceContent {
  using Schema = FamilySchema;
  // Whether the search keys are made with the rows, or later by the reader once it shows the rows.
  enum class Keys { WithTheRows, Later };
  using StoredSort = ColumnSort;

  Source source;
  std::string title;
  std::optional<Schema> schema;
  RowColumns columns;
  RowList rows;
  // Empty when read with the keys `Later`: the window makes them off its road once the rows are shown.
  SearchKeys search_keys;
  std::map<std::string, std::string> images;
  std::map<std::string, std::string> created_instants;
  std::optional<StoredSort> sort;
  // With a stored sort, the rows in its order: what the window shows first, so that the rows as read never
  // flash before their sorted order.
  std::optional<RowList> sorted_rows;
  std::optional<ViewSettings> settings;
  std::vector<Field> fields;

  // The content of the source through the store, titles and labels in the interface language, prices in
  // `currency`; throws the store's first failure. A list that `lists` lacks gives an empty content.
  static SourceContent read(CollectionStore& store, const Source& source, const std::vector<Family>& families,
                            const std::vector<CardList>& lists, const std::string& today,
                            const std::string& currency, Keys keys = Keys::WithTheRows);
};

// What an edit of some fields on some cards changes in the rows as read, when nothing else of them can
// change with it: the cells of the columns that show those fields, for a source of one family whose cards do
// not hang on their values (not a smart list, nor the trash) and whose thumbnail the edit leaves alone.
//
//   const auto edited = EditedCells::of(source, list, columns, edit.fields(), currency);   // main thread
//   store.edit_cards(edit, cards, at, device);
//   const auto rows = edited->read(store, cards);                      // the same store, after the write
struct EditedCells {
  Source source;
  // The row columns the plan was made for.
  RowColumns columns;
  std::string family;
  // Per column, its field when the edit changes it.
  std::vector<std::optional<Field>> asked;
  // The positions of the columns asked.
  std::vector<std::size_t> changed;
  std::string currency;
  // The source holds the family's cards and the edit most of them: the family's column is read whole,
  // which costs less than finding the cards one by one.
  bool whole_family = false;

  // None when the source must be read again whole. `most` tells that the edited cards are more than half of
  // the rows as read.
  static std::optional<EditedCells> of(const Source& source, const std::optional<CardList>& list,
                                       const RowColumns& columns, const std::set<std::string>& fields,
                                       std::string currency, bool most);
  // The rows of the cards with their cells of the columns asked (the others empty), as the source's reading
  // makes them; throws the store's first failure.
  std::vector<CardRow> read(CollectionStore& store, const std::set<std::string>& cards) const;
};

// What opening a collection reads in the background; reading a source fills only `content`.
struct CollectionReading {
  std::shared_ptr<CollectionStore> store;
  std::optional<std::vector<Family>> families;
  std::optional<std::vector<CardList>> lists;
  std::optional<std::vector<ListFolder>> folders;
  std::optional<SourceContent> content;
};

// Off the main thread: the store, families, lists and folders of a collection, with the content of all its
// cards when it has a family.
CollectionReading read_collection(const std::string& path, const std::string& today,
                                  const std::string& currency);

// Moves each row's thumbnail cell, and its creation instant cell at `created` (unless `skip_created`), into
// the two maps; the rows come out with the cells left.
std::vector<CardRow> split_rows(std::vector<CardRow> rows, std::int64_t created, bool skip_created,
                                std::map<std::string, std::string>& images,
                                std::map<std::string, std::string>& created_instants);

}  // namespace quillex::app
