// The rows shown worked out off the main thread, published with the status line of what they kept, and the
// sort kept in the source's view settings.

#include "Quillex5/model/window/row_showing.hpp"

#include <algorithm>
#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/group_texts.hpp"
#include "Quillex5/model/window/row_filter.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app {

// Gathers what the source's search, sort and grouped pane ask for into one request, has it
// computed in the background, then publishes the rows, the status line and the panes' groups. A
// new search or sort goes through show_rows, which first cancels the request before it. The sort
// is saved on a timer of its own whose callback uses `this`, which is why both handles are
// cancelled on destruction. Call stop() before the model turns to another source, because the save
// reads the sort from the rows current at that moment.
RowShowing::~RowShowing() {
  showing_.cancel();
  saving_sort_.cancel();
}

void RowShowing::set_search(std::string text) {
  if (model_.rows().set_search(std::move(text))) show_rows(Milliseconds(250));
}

void RowShowing::set_sort_order(std::vector<SortComparator> order) {
  model_.rows().set_sort_order(std::move(order));
  after_sort_change();
}

// Cancelling the earlier timer folds sorts made within 500 ms of each other into one save; the
// flag tells stop() that one is still owed.
void RowShowing::after_sort_change() {
  show_rows(Milliseconds(0));
  saving_sort_.cancel();
  sort_unsaved_ = true;
  saving_sort_ = context_.after(Milliseconds(500), [this] { save_sort_now(); });
}

void RowShowing::stop() {
  if (sort_unsaved_) {
    saving_sort_.cancel();
    save_sort_now();
  }
  showing_.cancel();
  pending_ = false;
}

void RowShowing::save_sort_now() {
  sort_unsaved_ = false;
  const SourceRows& rows = model_.rows();
  const auto column = rows.columns().sorted_column();
  // No sort, or one on a column the table lacks, is saved as none rather than skipped.
  if (!column) {
    model_.views().save_sort(std::nullopt, true);
    return;
  }
  const auto [fields, ascending] = rows.columns().list_sort(*column);
  model_.views().save_sort(fields, ascending);
}

void RowShowing::show_rows(Milliseconds after) {
  showing_.cancel();
  const SourceRows& source = model_.rows();
  RowsRequest request;
  // A search of blanks alone trims to nothing and filters nothing.
  request.search = SearchText(platform_text::trim_whitespace(source.search())).text();
  if (!request.search.empty()) request.search_keys = source.search_keys();
  if (const auto column = source.columns().sorted_column())
    request.sort = ColumnSort{*column, *source.columns().sort_ascending()};
  if (request.sort && source.row_columns().created == request.sort->column) {
    request.by_creation = true;
    request.created_instants = source.created_instants();
  }
  const auto grouped = std::ranges::find_if(source.panes(), &Pane::grouped);
  if (grouped != source.panes().end()) {
    request.group_texts = model_.groups().texts_of(grouped->group);
    if (request.group_texts) {
      request.group_images = source.images();
      request.no_value = phrases::text("group.noValue");
    }
  }
  if (request.sort) request.sorted = source.sorted_rows(*request.sort, request.by_creation);
  const bool filtered = !request.search.empty() || request.sort.has_value();
  // Rows neither searched, sorted nor grouped are the rows as read: nothing to compute. The others share
  // the storage of the rows as read: the work orders positions, never copies a row.
  const bool as_read = !filtered && !request.group_texts;
  if (!as_read) request.rows = source.all();
  // A sort of every row is kept for the searches that follow.
  std::optional<std::pair<ColumnSort, bool>> keep;
  // A search would leave rows out and groups would reorder them, so only a plain sort is kept, and
  // not one the source already had.
  if (request.sort && request.search.empty() && !request.group_texts && !request.sorted)
    keep = std::pair(*request.sort, request.by_creation);
  // The job moves the request out of here, so `start` can run only once, and the choices above
  // must be made before this line.
  auto shared = std::make_shared<RowsRequest>(std::move(request));
  // The groups made to order the rows, handed to the grouping of the panes that follows.
  auto grouped_rows = std::make_shared<std::optional<OrderedGroups>>();
  const Delayed task = new_task();
  showing_ = task;
  pending_ = true;
  const auto start = [this, task, shared, grouped_rows, filtered, as_read, keep] {
    // The handle of the delay itself is not kept, so a superseded request is dropped here when its
    // wait ends. The clock starts after the wait, which the duration therefore leaves out.
    if (task.is_cancelled()) return;
    const std::int64_t started = context_.scheduling.clock->now();
    context_.in_background<RowList>(
        task, [shared, grouped_rows] { return filter_and_sort(std::move(*shared), grouped_rows.get()); },
        [this, started, grouped_rows, filtered, as_read, keep](Outcome<RowList> rows) {
          // A failed computation ends the pending state too, but leaves the rows published before
          // in place.
          pending_ = false;
          last_compute_ = context_.scheduling.clock->now() - started;
          if (!rows) return;
          // Handed over before publish, which computes the panes' groups; keep_sorted likewise
          // needs the rows before they are moved away.
          model_.groups().keep_ordered(std::move(*grouped_rows));
          if (keep) model_.rows().keep_sorted(keep->first, keep->second, *rows);
          publish(as_read ? std::nullopt : std::optional(std::move(*rows)), started, filtered);
        });
  };
  if (after > Milliseconds(0))
    context_.after(after, start);
  else
    start();
}

void RowShowing::publish(std::optional<RowList> rows, std::int64_t started, bool filtered) {
  const auto held = model_.hold_parts();
  SourceRows& source = model_.rows();
  source.publish(std::move(rows));
  const std::string duration = context_.elapsed_text(started);
  const auto total = static_cast<std::int64_t>(source.all().size());
  model_.writing().show_rows_status(
      filtered ? std::optional(phrases::status_filtered(static_cast<std::int64_t>(source.shown().size()),
                                                        phrases::number(total), duration))
               : std::nullopt,
      source.title(), total, duration);
  pane_groups::compute_groups(model_);
  shown_();
}

// Moves the selection by `offset` from the lead card and stops at the ends: with 10 rows and the
// lead at 8, an offset of 5 gives 13, held to 9.
std::optional<std::size_t> RowShowing::choose_row(std::int64_t offset) {
  const auto& lead = model_.chosen().lead();
  if (!lead) return std::nullopt;
  const RowList& shown = model_.rows().shown();
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < shown.size() && !at; ++i)
    if (shown[i].id == *lead) at = i;
  if (!at) return std::nullopt;
  const auto last = static_cast<std::int64_t>(shown.size()) - 1;
  const auto target =
      static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(*at) + offset, 0, last));
  model_.set_selected_cards({shown[target].id});
  return target;
}

}  // namespace quillex::app
