#pragma once

// The working out of the rows a window shows: the rows of the source kept by the search, ordered by the
// table's sort and then by the groups of the grouped pane, off the main thread; the last request alone is
// published, with the status line of what it kept, and told once to every part. A new sort is kept in the
// source's view settings half a second later, or at once when the window leaves the source first.
//
//   model.showing().set_search("dune");   // the rows are filtered 0.25 s later
//   if (!model.showing().pending()) ... model.rows().shown() ...

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/window/row_list.hpp"
#include "Quillex5/model/window/table_values.hpp"
#include "Quillex5/model/window/window_context.hpp"

namespace quillex::app {

class AppModel;

class RowShowing {
 public:
  // `shown` tells the window's parts that the rows shown were worked out again.
  RowShowing(AppModel& model, const WindowContext& context, std::function<void()> shown)
      : model_(model), context_(context), shown_(std::move(shown)) {}
  RowShowing(const RowShowing&) = delete;
  RowShowing& operator=(const RowShowing&) = delete;
  ~RowShowing();

  void show_rows(Milliseconds after);
  void set_search(std::string text);
  void set_sort_order(std::vector<SortComparator> order);
  // Whether a working out of the rows shown is asked for or under way.
  bool pending() const { return pending_; }
  // How long the last working out of the rows shown took, in milliseconds, off the main thread.
  std::int64_t last_compute() const { return last_compute_; }
  // The position of the row chosen, or none when the lead card is not among the rows.
  std::optional<std::size_t> choose_row(std::int64_t offset);
  // The window leaves the rows shown: a sort still waiting to be kept is kept at once, and a working out
  // asked for or under way is dropped.
  void stop();

 private:
  void after_sort_change();
  void save_sort_now();
  void publish(std::optional<RowList> rows, std::int64_t started, bool filtered);

  AppModel& model_;
  const WindowContext& context_;
  std::function<void()> shown_;
  Delayed showing_;
  Delayed saving_sort_;
  bool sort_unsaved_ = false;
  bool pending_ = false;
  std::int64_t last_compute_ = 0;
};

}  // namespace quillex::app
