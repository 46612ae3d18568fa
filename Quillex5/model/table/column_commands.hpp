#pragma once

// The card table's columns and sort as the user changes them: the columns the table shows, the sort its
// header shows, sorting on a column or on creation time, the column menu, adding, removing and reordering
// columns, and the sort menu of a pane without column headers. Column changes act through the saved view
// settings and a new reading of the source; a sort acts at once and is saved later.
//
//   ColumnCommands columns(model);
//   columns.click(columns.shown_columns()[1]);   // sorts on it, the other way when it was sorted A to Z
//   for (const auto& entry : columns.menu()) ...  // the header's column menu
//
// It holds the window model, so that the views holding it keep the model while they live. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/table/sort_menu.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

class ColumnCommands {
 public:
  explicit ColumnCommands(std::shared_ptr<AppModel> model) : model_(std::move(model)) {}

  // The columns the table shows: the table's columns, the one showing the field the grouped pane groups by
  // first, then the group cells when no column shows that field.
  std::vector<Column> shown_columns() const;
  // The column of the group cells, which sorts nothing and keeps no place in the view settings.
  static bool is_group_cells(const Column& column);
  // The position among `columns` of the column the rows are sorted on, and whether from A to Z; none when
  // the sort is on no column of them.
  std::optional<std::pair<std::size_t, bool>> shown_sort(const std::vector<Column>& columns) const;

  // `column` is the position of a row column.
  void sort(std::int64_t column, bool ascending);
  void sort_by_creation(bool ascending);
  // The header's click on a column: from A to Z, or from Z to A when it was sorted from A to Z.
  void click(const Column& column);
  // Sorts on the column by its id, as a sort asked of the table's item model.
  void sort_on(const Column& column, bool ascending);
  void toggle_column(const std::string& label);
  void toggle_created_column();
  // `order` lists the position each column had, in the new order.
  void reorder_columns(const std::vector<std::int64_t>& order);

  // One entry of the header's column menu: a field label, the creation column or the family column, on
  // when shown. The last column shown cannot be taken away.
  struct MenuEntry {
    enum class Kind { field, created, family };
    Kind kind = Kind::field;
    std::string title;
    bool on = false;
    bool enabled = true;
    bool operator==(const MenuEntry&) const = default;
  };
  // The field labels, the creation column, then the family column while the rows mix families.
  std::vector<MenuEntry> menu() const;
  void choose(const MenuEntry& entry);
  // The columns as the source's families give them, with no family column.
  void reset_columns();

  // The sort menu of a pane without column headers.
  std::vector<sort_menu::Entry> sort_entries() const { return sort_menu::entries(*model_); }
  bool can_sort() const { return sort_menu::enabled(*model_); }
  void choose_sort(const sort_menu::Entry& entry) { sort_menu::choose(*model_, entry); }

 private:
  // Sorts on the column, then tells the user when the cards stay grouped by another field.
  void sort_by(const Column& column, bool ascending);

  std::shared_ptr<AppModel> model_;
};

}  // namespace quillex::app
