// The entries of the sort menu and what choosing one does.

#include "Quillex5/model/table/sort_menu.hpp"

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/table/column_commands.hpp"
#include "Quillex5/model/table/pane_settings.hpp"

namespace quillex::app::sort_menu {

std::vector<Entry> entries(const AppModel& model) {
  using Kind = Entry::Kind;
  // Both values are optional, and an empty one equals no column index and neither direction.
  // Without a sorted column, no column entry is checked and the two directions are neither checked
  // nor enabled.
  const auto sorted = model.rows().columns().sorted_column();
  const auto ascending = model.rows().columns().sort_ascending();
  std::vector<Entry> list;
  for (const Column& column : pane_settings::sort_columns(model))
    list.push_back({Kind::column, column.label, column.index, sorted == column.index, true});
  // The creation entry carries column 0 only as a filler; `choose` goes by the kind and does not
  // read the column there.
  if (!model.rows().row_columns().created)
    list.push_back({Kind::creation, phrases::text("columns.created"), 0, false, true});
  list.push_back({Kind::separator, {}, 0, false, true});
  list.push_back(
      {Kind::ascending, phrases::text("sort.ascending"), 0, sorted && ascending == true, sorted.has_value()});
  list.push_back({Kind::descending, phrases::text("sort.descending"), 0, sorted && ascending == false,
                  sorted.has_value()});
  return list;
}

bool enabled(const AppModel& model) { return !pane_settings::sort_columns(model).empty(); }

void choose(AppModel& model, const Entry& entry) {
  using Kind = Entry::Kind;
  // Read before the sort changes, so picking another column keeps the direction: a descending sort
  // on one column becomes a descending sort on the next.
  const bool ascending = model.rows().columns().sort_ascending().value_or(true);
  const auto sorted = model.rows().columns().sorted_column();
  // `shared_from_this` requires the model to be owned by a shared pointer already.
  ColumnCommands columns(model.shared_from_this());
  switch (entry.kind) {
    case Kind::column:
      columns.sort(entry.column, ascending);
      break;
    case Kind::creation:
      columns.sort_by_creation(ascending);
      break;
    case Kind::ascending:
    case Kind::descending:
      // A direction needs a column to apply to, so without a sorted column it does nothing, even
      // if its entry is passed in.
      if (sorted) columns.sort(*sorted, entry.kind == Kind::ascending);
      break;
    case Kind::separator:
      break;
  }
}

}  // namespace quillex::app::sort_menu
