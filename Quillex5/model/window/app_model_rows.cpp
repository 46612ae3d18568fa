// The rows shown: the rows of the source kept by the search, ordered by the table's sort and then by the
// groups of the grouped pane, worked out off the main thread; the last request alone is published, with
// the status line of what it kept. A new sort is kept in the source's view settings half a second later.

#include <algorithm>
#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/group_texts.hpp"
#include "Quillex5/model/window/row_filter.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app {

void AppModel::set_search(std::string text) {
  if (rows_.set_search(std::move(text))) show_rows(Milliseconds(250));
}

void AppModel::set_sort_order(std::vector<SortComparator> order) {
  rows_.set_sort_order(std::move(order));
  after_sort_change();
}

void AppModel::after_sort_change() {
  show_rows(Milliseconds(0));
  saving_sort_.cancel();
  sort_unsaved_ = true;
  saving_sort_ = context_.after(Milliseconds(500), [this] { save_sort_now(); });
}

void AppModel::save_pending_sort() {
  if (!sort_unsaved_) return;
  saving_sort_.cancel();
  save_sort_now();
}

void AppModel::save_sort_now() {
  sort_unsaved_ = false;
  const auto column = rows_.sorted_column();
  if (!column) {
    views_.save_sort(std::nullopt, true);
    return;
  }
  const auto [fields, ascending] = rows_.list_sort(*column);
  views_.save_sort(fields, ascending);
}

void AppModel::show_rows(Milliseconds after) {
  showing_.cancel();
  RowsRequest request;
  request.search = SearchText(platform_text::trim_whitespace(rows_.search())).text();
  if (!request.search.empty()) request.search_keys = rows_.search_keys();
  if (const auto column = rows_.sorted_column()) request.sort = ColumnSort{*column, *rows_.sort_ascending()};
  if (request.sort && rows_.row_columns().created == request.sort->column) {
    request.by_creation = true;
    request.created_instants = rows_.created_instants();
  }
  const auto grouped = std::ranges::find_if(rows_.panes(), &Pane::grouped);
  if (grouped != rows_.panes().end()) {
    request.group_texts = groups_.texts_of(grouped->group);
    if (request.group_texts) {
      request.group_images = rows_.images();
      request.no_value = phrases::text("group.noValue");
    }
  }
  if (request.sort) request.sorted = rows_.sorted_rows(*request.sort, request.by_creation);
  const bool filtered = !request.search.empty() || request.sort.has_value();
  // Rows neither searched, sorted nor grouped are the rows as read: nothing to compute. The others share
  // the storage of the rows as read: the work orders positions, never copies a row.
  const bool as_read = !filtered && !request.group_texts;
  if (!as_read) request.rows = rows_.all();
  // A sort of every row is kept for the searches that follow.
  std::optional<std::pair<ColumnSort, bool>> keep;
  if (request.sort && request.search.empty() && !request.group_texts && !request.sorted)
    keep = std::pair(*request.sort, request.by_creation);
  auto shared = std::make_shared<RowsRequest>(std::move(request));
  // The groups made to order the rows, handed to the grouping of the panes that follows.
  auto grouped_rows = std::make_shared<std::optional<OrderedGroups>>();
  const Delayed task = new_task();
  showing_ = task;
  showing_pending_ = true;
  const auto start = [this, task, shared, grouped_rows, filtered, as_read, keep] {
    if (task.is_cancelled()) return;
    const std::int64_t started = scheduling().clock->now();
    context_.in_background<RowList>(
        task, [shared, grouped_rows] { return filter_and_sort(std::move(*shared), grouped_rows.get()); },
        [this, started, grouped_rows, filtered, as_read, keep](Outcome<RowList> rows) {
          showing_pending_ = false;
          last_rows_compute_ = scheduling().clock->now() - started;
          if (!rows) return;
          groups_.keep_ordered(std::move(*grouped_rows));
          if (keep) rows_.keep_sorted(keep->first, keep->second, *rows);
          publish_rows(as_read ? std::nullopt : std::optional(std::move(*rows)), started, filtered);
        });
  };
  if (after > Milliseconds(0))
    context_.after(after, start);
  else
    start();
}

void AppModel::publish_rows(std::optional<RowList> rows, std::int64_t started, bool filtered) {
  const auto held = hold_parts();
  rows_.publish(std::move(rows));
  const std::string duration = context_.elapsed_text(started);
  const auto total = static_cast<std::int64_t>(rows_.all().size());
  writing_.show_rows_status(
      filtered ? std::optional(phrases::status_filtered(static_cast<std::int64_t>(rows_.shown().size()),
                                                        phrases::number(total), duration))
               : std::nullopt,
      phrases::status_read(total, rows_.title(), duration));
  pane_groups::compute_groups(*this);
  tell_parts(&WindowPart::rows_shown);
}

std::optional<std::size_t> AppModel::choose_row(std::int64_t offset) {
  const auto& lead = chosen_.lead();
  if (!lead) return std::nullopt;
  const RowList& shown = rows_.shown();
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < shown.size() && !at; ++i)
    if (shown[i].id == *lead) at = i;
  if (!at) return std::nullopt;
  const auto last = static_cast<std::int64_t>(shown.size()) - 1;
  const auto target =
      static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(*at) + offset, 0, last));
  set_selected_cards({shown[target].id});
  return target;
}

}  // namespace quillex::app
