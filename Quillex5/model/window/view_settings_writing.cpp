// The view settings of the source shown: one change at a time applied to a copy, adopted when it differs
// from what is held, and written as the source's "views" line for the desktop, never as an undo step.

#include "Quillex5/model/window/view_settings_writing.hpp"

#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

// Holds the settings only after their line could be built, so a failure leaves the window as it
// was. Settings equal to those held answer false before the clock is read.
bool ViewSettingsWriting::adopt_view_settings(ViewSettings settings) {
  const auto& shown = model_.rows().source();
  const auto& store = model_.collection().store();
  if (!shown || !store) return false;
  if (settings == model_.rows().view_settings()) return false;
  // The line and its write share this one instant.
  const std::string at = model_.context().scheduling.clock->now_text();
  const std::string element = shown->kind == SourceKind::All     ? "all"
                              : shown->kind == SourceKind::Trash ? "trash"
                                                                 : shown->id;
  const Outcome<LineState> line = attempt([&] {
    return store->view_line(settings, element, model::views::Device::Desktop, at, model_.context().device_id);
  });
  if (!line) {
    model_.writing().set_status(
        phrases::filled("status.saveFailed", {{"error", failure_phrase(line.error())}}));
    return false;
  }
  // This comes after the line is built from `settings`, since the move may leave them empty.
  model_.rows().set_view_settings(std::move(settings));
  // The null record makes `Writing` treat the change as not undoable, and the empty patch leaves
  // only the line itself to be queued should the write have to wait.
  model_.writing().write(*line, LinePatch{}, at, nullptr);
  return true;
}

// `change` works on a copy because `adopt_view_settings` compares the result with the settings
// still held.
bool ViewSettingsWriting::save_view_settings(const std::function<void(ViewSettings&)>& change) {
  if (!model_.rows().source() || !model_.collection().store()) return false;
  ViewSettings copy = model_.rows().view_settings();
  change(copy);
  return adopt_view_settings(std::move(copy));
}

bool ViewSettingsWriting::save_view_settings(std::vector<std::vector<std::string>> columns,
                                             const std::string& sort, bool ascending) {
  return save_view_settings([&](ViewSettings& settings) {
    settings.columns = std::move(columns);
    settings.sort = {sort};
    settings.ascending = ascending;
  });
}

// With `order` {2, 0} and fields a, b, c the columns become c, a: a position left out drops its
// column, a repeated one doubles it. One position out of range refuses the whole order before
// anything is changed.
bool ViewSettingsWriting::save_column_order(const std::vector<std::int64_t>& order,
                                            const std::vector<std::vector<std::string>>& fields) {
  std::vector<std::vector<std::string>> columns;
  for (const std::int64_t position : order) {
    if (position < 0 || position >= static_cast<std::int64_t>(fields.size())) return false;
    columns.push_back(fields[position]);
  }
  return save_view_settings([&](ViewSettings& settings) { settings.columns = std::move(columns); });
}

bool ViewSettingsWriting::save_panes(std::vector<Pane> panes) {
  return save_view_settings([&](ViewSettings& settings) { settings.panes = std::move(panes); });
}

bool ViewSettingsWriting::save_sort(const std::optional<std::vector<std::string>>& fields, bool ascending) {
  // Missing fields force ascending, so that having no sort takes one form and a second such call
  // finds nothing changed. An empty list, by contrast, keeps the direction given.
  return save_view_settings([&](ViewSettings& settings) {
    settings.sort = fields.value_or(std::vector<std::string>{});
    settings.ascending = fields ? ascending : true;
  });
}

bool ViewSettingsWriting::save_card_shown(bool shown) {
  return save_view_settings([&](ViewSettings& settings) {
    // Shown is stored as no value, so hiding is the only choice spelled out.
    settings.card_shown = shown ? std::nullopt : std::optional<bool>(false);
  });
}

bool ViewSettingsWriting::toggle_family_column() {
  return save_view_settings([](ViewSettings& settings) {
    // Only an explicit false is cleared; no value and an explicit true both become false.
    settings.family_column_shown = settings.family_column_shown == std::optional<bool>(false)
                                       ? std::nullopt
                                       : std::optional<bool>(false);
  });
}

bool ViewSettingsWriting::reset_columns() {
  return save_view_settings([](ViewSettings& settings) {
    settings.columns.clear();
    settings.family_column_shown.reset();
  });
}

bool ViewSettingsWriting::save_statistics_fields(const std::string& measure,
                                                 const std::optional<std::vector<std::string>>& fields) {
  return save_view_settings([&](ViewSettings& settings) {
    // An empty list still makes an entry; only a missing one takes it away.
    if (fields)
      settings.statistics.index_or_insert(measure) = *fields;
    else
      settings.statistics.take(measure);
  });
}

bool ViewSettingsWriting::save_period(const std::string& period) {
  return save_view_settings([&](ViewSettings& settings) {
    settings.period = period == "all" ? std::nullopt : std::optional<std::string>(period);
  });
}

}  // namespace quillex::app
