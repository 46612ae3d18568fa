// The rows shown: the rows of the source kept by the search, ordered by the table's sort and then by the
// groups of the grouped pane, computed off the main thread; the last request alone is published.

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/app_model_background.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app {
// The star scale for a whole column: the largest among the families with a field there, so 5 and
// 10 give 10. One field of another type makes the column plain, and so does a column without
// fields.
std::optional<std::int64_t> AppModel::RowColumns::stars(std::int64_t column) const {
  std::optional<std::int64_t> most;
  bool any = false;
  for (const auto& [family, shown] : fields) {
    // A family with nothing in this column has no say in it.
    if (column < 0 || column >= static_cast<std::int64_t>(shown.size()) || !shown[column]) continue;
    const Field& field = *shown[column];
    if (field.type_name != "stars") return std::nullopt;
    any = true;
    most = std::max(most.value_or(field.stars), field.stars);
  }
  return any ? most : std::nullopt;
}

void AppModel::set_rows(RowList rows) {
  rows_.set(std::move(rows));
  // Told after the rows are set, so whoever reacts to the version finds the new rows.
  rows_version.tell(rows_version() + 1);
}

// Stores the columns first, because the labels and star scales below are read back from them. A
// column's id is its position as text, "2" for the third, and this is the id a sort comparator
// names.
void AppModel::set_row_columns(RowColumns columns) {
  row_columns_.tell(std::move(columns));
  std::vector<Column> made;
  const auto& labels = row_columns_().labels;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    made.push_back({std::to_string(i), index, labels[i], row_columns_().stars(index)});
  }
  table_columns.set(std::move(made));
}

void AppModel::set_search(std::string text) {
  const bool changed = search_.set(std::move(text));
  // Each further change of the text cancels the waiting request in show_rows, so typing starts the
  // work only after a pause of 250 ms.
  if (changed) show_rows(Milliseconds(250));
}

void AppModel::set_sort_order(std::vector<SortComparator> order) {
  sort_order_.set(std::move(order));
  after_sort_change();
}

// Shows the new order at once but saves it 500 ms after the latest change, so quick clicks through
// several sorts end in one save.
void AppModel::after_sort_change() {
  show_rows(Milliseconds(0));
  saving_sort_.cancel();
  sort_unsaved_ = true;
  saving_sort_ = scheduling_.main->after(Milliseconds(500), [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->save_sort_now();
  });
}

// Saves a sort still waiting for its delay right away, and does nothing when none is waiting.
// Cancelling the timer first keeps the same sort from being saved twice.
void AppModel::save_pending_sort() {
  if (!sort_unsaved_) return;
  saving_sort_.cancel();
  save_sort_now();
}

void AppModel::save_sort_now() {
  sort_unsaved_ = false;
  const auto column = sorted_column();
  if (!column) {
    save_sort(std::nullopt, true);
    return;
  }
  // The position becomes field ids here, so the saved sort names fields and not a place in the
  // table.
  const auto [fields, ascending] = list_sort(*column);
  save_sort(fields, ascending);
}

// Only the first pane may be grouped or a gallery: a grouped gallery arriving second becomes a
// plain grid.
void AppModel::set_panes(std::vector<Pane> panes) {
  if (panes.size() >= 2) {
    panes[1].grouped = false;
    if (panes[1].view == model::views::PaneView::Gallery) panes[1].view = model::views::PaneView::Grid;
  }
  panes_.set(std::move(panes));
}

void AppModel::set_view_settings(ViewSettings settings) { view_settings_.set(std::move(settings)); }

void AppModel::set_groups(std::vector<std::vector<Grouping::Group>> groups) {
  groups_.tell(std::move(groups));
  groups_generation.tell(groups_generation() + 1);
}

void AppModel::set_card_groups(std::vector<std::map<std::string, std::vector<std::int64_t>>> groups) {
  card_groups_.set(std::move(groups));
  update_holding_groups();
}

// Collects the groups of the first pane that hold a selected card. A card in groups 1 and 3 adds
// both; a selected card without groups adds none.
void AppModel::update_holding_groups() {
  std::set<std::int64_t> holding;
  if (!card_groups_().empty()) {
    const auto& first = card_groups_().front();
    for (const std::string& card : selected_cards_()) {
      if (const auto found = first.find(card); found != first.end())
        holding.insert(found->second.begin(), found->second.end());
    }
  }
  holding_groups.set(std::move(holding));
}

// Gathers on the calling side what the computation needs, then runs it in the background after the
// delay. Cancelling the previous request first is what lets only the latest one publish.
void AppModel::show_rows(Milliseconds after) {
  showing_.cancel();
  RowsRequest request;
  request.search = SearchText(platform_text::trim_whitespace(search_())).text();
  if (!request.search.empty()) request.search_keys = search_keys();
  if (!sort_order_().empty()) {
    for (const Column& column : table_columns()) {
      if (column.id == sort_order_().front().column)
        request.sort = SourceContent::StoredSort{column.index, sort_order_().front().forward};
    }
  }
  // The creation column sorts by the stored instants and not by the text in its cells.
  if (request.sort && row_columns_().created == request.sort->column) {
    request.by_creation = true;
    request.created_instants = created_instants();
  }
  for (const Pane& pane : panes_()) {
    if (!pane.grouped) continue;
    std::string key;
    // The group texts are kept under the pane's group fields joined with commas, such as "a,b" for
    // the fields a and b.
    for (const std::string& field : pane.group) key += (key.empty() ? "" : ",") + field;
    if (const auto found = group_texts().find(key); found != group_texts().end())
      request.group_texts = found->second;
    // Only the first grouped pane orders the rows, whether or not texts were found for it.
    break;
  }
  const bool filtered = !request.search.empty() || request.sort.has_value();
  // Rows neither searched, sorted nor grouped are the rows as read: nothing to compute. The others share
  // the storage of the rows as read: the work orders positions, never copies a row.
  const bool as_read = !filtered && !request.group_texts;
  if (!as_read) request.rows = all_rows();
  auto shared = std::make_shared<RowsRequest>(std::move(request));
  const Delayed task = new_task();
  // Kept so that the next call can cancel this task, both while it waits and while it runs.
  showing_ = task;
  const auto start = [weak = weak_from_this(), task, shared, filtered, as_read] {
    const auto self = weak.lock();
    if (!self || task.is_cancelled()) return;
    // Measured from here, so the typing pause does not count in the duration shown.
    const std::int64_t started = self->scheduling_.clock->now();
    self->in_background<RowList>(
        task, [shared] { return filter_and_sort(std::move(*shared)); },
        [started, filtered, as_read](AppModel& model, Outcome<RowList> rows) {
          if (!rows) return;
          model.publish_rows(as_read ? std::nullopt : std::optional(std::move(*rows)), started, filtered);
        });
  };
  if (after > Milliseconds(0)) {
    scheduling_.main->after(after, start);
  } else {
    start();
  }
}

// Sorts positions and then picks the rows in that order. A card without a creation instant, or a
// row too short for the column, compares as an empty text.
RowList AppModel::sorted_by(const RowList& rows, const SourceContent::StoredSort& sort, bool by_creation,
                            const std::map<std::string, std::string>& created_instants) {
  const auto column = static_cast<std::size_t>(sort.column);
  RowList::Order indexes(rows.size());
  std::iota(indexes.begin(), indexes.end(), 0u);
  indexes = Ordering::sorted(std::move(indexes), sort.ascending, [&](std::uint32_t i) -> std::string_view {
    const CardRow& row = rows[i];
    if (by_creation) {
      const auto found = created_instants.find(row.id);
      return found == created_instants.end() ? std::string_view() : std::string_view(found->second);
    }
    return column < row.cells.size() ? std::string_view(row.cells[column]) : std::string_view();
  });
  return rows.picked(indexes);
}

// Searches, then sorts, then groups: the sort has fewer rows to handle, and the groups receive the
// cards in sorted order. It uses nothing but the request, so it can run off the main thread.
RowList AppModel::filter_and_sort(RowsRequest request) {
  RowList kept = std::move(request.rows);
  if (!request.search.empty()) {
    RowList::Order found;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      // A card without a search key is left out of the result.
      const auto key = request.search_keys.find(kept[i].id);
      if (key != request.search_keys.end() && key->second.contains(request.search))
        found.push_back(static_cast<std::uint32_t>(i));
    }
    kept = kept.picked(found);
  }
  if (request.sort) kept = sorted_by(kept, *request.sort, request.by_creation, request.created_instants);
  if (request.group_texts) {
    std::vector<std::string> order;
    for (const CardRow& row : kept) order.push_back(row.id);
    Grouping::CardTexts texts;
    for (const auto& [card, card_texts] : *request.group_texts) texts.insert(card, card_texts);
    const auto cards = Grouping::cards_once(Grouping::groups(order, texts, {}, ""));
    // Turns the grouped card ids back into positions in `kept`; ids that are not among the kept
    // rows are passed over.
    std::unordered_map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < kept.size(); ++i) at.emplace(kept[i].id, i);
    RowList::Order grouped;
    grouped.reserve(kept.size());
    for (const std::string& card : cards)
      if (const auto found = at.find(card); found != at.end())
        grouped.push_back(static_cast<std::uint32_t>(found->second));
    kept = kept.picked(grouped);
  }
  return kept;
}

// Shows a finished result. No rows means the rows as read: if they are already on show only the
// version moves on, otherwise they are put back.
void AppModel::publish_rows(std::optional<RowList> rows, std::int64_t started, bool filtered) {
  last_rows_compute.set(scheduling_.clock->now() - started);
  if (rows)
    set_rows(std::move(*rows));
  else if (rows_() == all_rows())
    rows_version.tell(rows_version() + 1);
  else
    set_rows(all_rows());
  rows_generation.tell(rows_generation() + 1);
  const std::string duration = elapsed_text(started);
  const auto total = static_cast<std::int64_t>(all_rows().size());
  if (filtered) {
    const std::string line =
        phrases::status_filtered(static_cast<std::int64_t>(rows_().size()), phrases::number(total), duration);
    status.set(line);
    filtered_status.set(line);
  } else if (filtered_status() && status() == *filtered_status()) {
    // The filter line is replaced only while it is still the status, so a message set since then
    // stays.
    status.set(phrases::status_read(total, read_title(), duration));
  }
}

}  // namespace quillex::app
