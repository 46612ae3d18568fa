#pragma once

// The view settings of the source a window shows, written one change at a time: each applies the change to a
// copy of the settings held and, when the copy differs, adopts it and writes it as the source's "views" line
// for the desktop, never as an undo step; the answer is true only when a change was recorded. No source or
// store answers false.
//
//   model.views().save_card_shown(false);

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/window/window_values.hpp"

namespace quillex::app {

class AppModel;

class ViewSettingsWriting {
 public:
  explicit ViewSettingsWriting(AppModel& model) : model_(model) {}
  ViewSettingsWriting(const ViewSettingsWriting&) = delete;
  ViewSettingsWriting& operator=(const ViewSettingsWriting&) = delete;

  bool save_view_settings(const std::function<void(ViewSettings&)>& change);
  bool save_view_settings(std::vector<std::vector<std::string>> columns, const std::string& sort,
                          bool ascending);
  // The columns of `fields` taken in `order`, a list of positions in it.
  bool save_column_order(const std::vector<std::int64_t>& order,
                         const std::vector<std::vector<std::string>>& fields);
  bool save_panes(std::vector<Pane> panes);
  // No field ids stores no sort, ascending.
  bool save_sort(const std::optional<std::vector<std::string>>& fields, bool ascending);
  bool save_card_shown(bool shown);
  bool toggle_family_column();
  bool reset_columns();
  // No field ids removes the measure's entry.
  bool save_statistics_fields(const std::string& measure,
                              const std::optional<std::vector<std::string>>& fields);
  // "all" is kept as no period.
  bool save_period(const std::string& period);

 private:
  bool adopt_view_settings(ViewSettings settings);

  AppModel& model_;
};

}  // namespace quillex::app
