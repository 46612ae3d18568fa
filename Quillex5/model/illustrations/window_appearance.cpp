// The appearance of the window's collection, as its views follow it.
#include "Quillex5/model/illustrations/window_appearance.hpp"

namespace quillex::app {

WindowAppearance::WindowAppearance(AppModel& model) : model_(model) {
  tokens_ = {
      model_.context().library->observe_entries([this] { notices_.note(WindowAppearanceChange::Entry); }),
      model_.collection().observe(
          [this](CollectionChanges) { notices_.note(WindowAppearanceChange::Entry); }),
      model_.rows().observe([this](RowsChanges changed) {
        // Only a fresh read moves the counter. It goes up before the notice is noted, so an
        // observer that asks for covers_version() in reply gets the new value.
        if (!changed.has(RowsChange::Read)) return;
        ++readings_;
        notices_.note(WindowAppearanceChange::Rows);
      })};
}

std::string WindowAppearance::covers_version() const {
  // Without an entry the version is the empty string, however many readings were counted.
  const auto now = entry();
  return now ? appearance::covers_version(*now, readings_, model_.rows().all().size()) : std::string();
}

}  // namespace quillex::app
