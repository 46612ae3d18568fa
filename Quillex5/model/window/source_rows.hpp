#pragma once

// What a collection window shows of its source: the sidebar's choice, the source read with its title,
// fields and view settings, the panes, the columns, the rows as read with their search keys, thumbnails and
// creation instants, the rows shown (searched, sorted and grouped over the same storage), the search, the
// sort and whether a reading is under way.
//
//   auto token = model.rows().observe([&](RowsChanges changed) {
//     if (changed.has(RowsChange::Shown)) redraw(model.rows().shown());
//   });
//
// A new reading of the source is applied whole and told once; the rows shown are worked out later, off the
// main thread, and told as their own change. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/window/row_list.hpp"
#include "Quillex5/model/window/search_keys.hpp"
#include "Quillex5/model/window/source_columns.hpp"
#include "Quillex5/model/window/source_content.hpp"
#include "Quillex5/model/window/table_values.hpp"
#include "Quillex5/model/window/window_part.hpp"
#include "Quillex5/model/window/window_values.hpp"

namespace quillex::app {

enum class RowsChange {
  // The sidebar's choice.
  Selection,
  // The source shown, its title and its fields.
  Source,
  Settings,
  Panes,
  // The row columns and the table's columns.
  Columns,
  // The rows as read, with their search keys and creation instants.
  Read,
  // The rows shown: other cards, another order or new cells.
  Shown,
  // A working out of the rows shown ended, whether or not it changed them.
  Computed,
  Search,
  // The user asked to search: the search field takes the focus.
  SearchAsked,
  Sort,
  // Thumbnails changed or images arrived: they are drawn again.
  Images,
  Loading,
};
using RowsChanges = Changes<RowsChange>;

class SourceRows final : public NoticedPart<RowsChange> {
 public:
  explicit SourceRows(std::string currency);

  // The sidebar's choice, the search and the sort stay; the source and its rows go.
  void collection_closed() override;

  const std::optional<SidebarItem>& sidebar_selection() const { return selection_; }
  bool shows_erased_fields() const { return selection_ && selection_->kind == SidebarKind::ErasedFields; }
  const std::optional<Source>& source() const { return source_; }
  const std::string& title() const { return title_; }
  // The fields of the source's families, in the base's order.
  const std::vector<Field>& source_fields() const { return source_fields_; }
  const ViewSettings& view_settings() const { return settings_; }
  const std::vector<Pane>& panes() const { return panes_; }
  const RowColumns& row_columns() const { return columns_; }
  const std::vector<Column>& table_columns() const { return table_columns_; }
  // The rows as read, and the rows shown: the same storage, the rows shown in their own order.
  const RowList& all() const { return all_; }
  const RowList& shown() const { return shown_; }
  // The search key of each row as read, beside the rows' storage.
  const SearchKeys& search_keys() const { return search_keys_; }
  const std::map<std::string, std::string>& images() const { return images_; }
  const std::map<std::string, std::string>& created_instants() const { return created_; }
  const std::string& search() const { return search_; }
  const std::vector<SortComparator>& sort_order() const { return sort_order_; }
  bool loading() const { return loading_; }
  // The rows as read in the order of that sort, when one was worked out since they were read.
  std::optional<RowList> sorted_rows(const ColumnSort& sort, bool by_creation) const;

  // The columns as the source reads them, with the sort (source_columns.cpp).
  SourceColumns columns() const { return SourceColumns(*this); }
  // Whether every card's family is named beside it, whatever the table shows.
  bool always_shows_family() const { return always_shows_family_; }
  void set_always_shows_family(bool always) { always_shows_family_ = always; }

  // Answers whether the choice changed.
  bool select(std::optional<SidebarItem> item);
  void set_loading(bool loading);
  // A new reading of the source, whole; another source than the one shown brings its own view settings
  // and panes, and its rows in their stored order.
  void apply(SourceContent content);
  // The same source read again: its columns, rows, keys, thumbnails and fields.
  void refresh(SourceContent content);
  void set_view_settings(ViewSettings settings);
  // A second pane is never grouped nor a gallery.
  void set_panes(std::vector<Pane> panes);
  void set_row_columns(RowColumns columns);
  // Answers whether the search changed.
  bool set_search(std::string text);
  void set_sort_order(std::vector<SortComparator> order);
  void set_shown(RowList rows);
  // Keys made for the rows as read; dropped when the rows changed meanwhile.
  void set_search_keys(SearchKeys keys);
  // The rows as read in the order of a sort, kept for the searches that follow.
  void keep_sorted(ColumnSort sort, bool by_creation, RowList rows);
  // The rows shown were worked out: none stands for the rows as read.
  void publish(std::optional<RowList> rows);
  void ask_search();
  void images_arrived();

  // One card's row (card_rows.cpp and the trash).
  // A new card's row at the end of the rows as read, with its creation instant when the table shows it.
  void add_card(CardRow row, const std::optional<std::string>& created);
  // New cells of a card's row, in the rows as read (and its search key) and in the rows shown.
  void update_cells(const std::string& card, std::vector<std::string> cells);
  // The card's thumbnail; none takes it away.
  void set_image(const std::string& card, const std::optional<std::string>& image);
  // The cells at `columns` of the cards' rows as those rows have them, in the rows as read and their search
  // keys; the rows shown are worked out again by the caller.
  void replace_cells(const std::vector<CardRow>& rows, const std::vector<std::size_t>& columns);
  // Takes the cards' rows out of the rows as read.
  void remove_cards(const std::set<std::string>& cards);

 private:
  void set_source(std::optional<Source> source, std::string title, std::vector<Field> fields);
  // Changes the rows as read and, the same way, their search keys.
  template <class ChangeRows, class ChangeKeys>
  void edit_rows(ChangeRows&& change_rows, ChangeKeys&& change_keys);

  std::string currency_;
  std::optional<SidebarItem> selection_;
  std::optional<Source> source_;
  std::string title_;
  std::vector<Field> source_fields_;
  ViewSettings settings_;
  std::vector<Pane> panes_{Pane{}};
  RowColumns columns_;
  std::vector<Column> table_columns_;
  RowList all_;
  RowList shown_;
  SearchKeys search_keys_;
  std::map<std::string, std::string> images_;
  std::map<std::string, std::string> created_;
  struct SortedRows {
    ColumnSort sort;
    bool by_creation = false;
    RowList rows;
  };
  std::optional<SortedRows> sorted_;
  std::string search_;
  std::vector<SortComparator> sort_order_;
  bool loading_ = false;
  bool always_shows_family_ = false;
};

}  // namespace quillex::app
