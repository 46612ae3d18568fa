// The view settings of a sidebar element read from its "views" line, and the change that saves them.

#include "store/views_queries.hpp"

#include "json/reader.hpp"
#include "model/tables.hpp"

namespace quillex::model::views {

namespace {

using Found = std::optional<ViewSettings>;

// The settings of the element's "views" line on the device, when the base holds one.
store::sqlite::Result<Found> own_line(store::CollectionStore& store, std::string_view element,
                                      Device device) {
  auto line = store.line(model::tables::views, ViewSettings::id(element, device));
  if (!line) return std::unexpected(std::move(line.error()));
  // A missing line is a success holding nothing, not an error, and that is what lets view_settings
  // go on to its next source.
  if (!*line) return Found();
  return ViewSettings::from_value(**line);
}

// The settings under "display" of the element's line in the table, when it holds them.
store::sqlite::Result<Found> display_of(store::CollectionStore& store, std::string_view table,
                                        std::string_view element) {
  auto line = store.line(table, element);
  if (!line) return std::unexpected(std::move(line.error()));
  // A line that is not an object counts as holding no settings, so the lookup goes on instead of
  // failing.
  if (!*line || !(*line)->is_object()) return Found();
  const json::Value* display = json::field(**line, "display");
  if (display == nullptr) return Found();
  return ViewSettings::from_value(*display);
}

}  // namespace

// Each source is read only while the ones before it succeeded and held nothing. A failed read
// skips all later steps and is returned as it is, so an error is never hidden by a fallback.
store::sqlite::Result<Found> view_settings(store::CollectionStore& store, std::string_view element,
                                           Device device) {
  auto found = own_line(store, element, device);
  // For the desktop this would read the same line a second time.
  if (found && !*found && device != Device::Desktop) found = own_line(store, element, Device::Desktop);
  if (found && !*found) found = display_of(store, model::tables::lists, element);
  if (found && !*found) found = display_of(store, model::tables::families, element);
  // Applies whichever source the settings came from, the phone's own line included. Only the
  // returned settings change, not the stored line; passing them on to view_line would save the
  // grid.
  if (found && *found && device == Device::Phone) {
    for (Pane& pane : (*found)->panes) {
      if (pane.view == PaneView::Gallery) pane.view = PaneView::Grid;
    }
  }
  return found;
}

// Reads the store but writes nothing: the caller has to write the returned change.
store::sqlite::Result<lines::LineState> view_line(store::CollectionStore& store, const ViewSettings& settings,
                                                  std::string_view element, Device device,
                                                  std::string_view at, std::string_view by) {
  json::Object body = settings.fields();
  auto list = store.line(model::tables::lists, element);
  if (!list) return std::unexpected(std::move(list.error()));
  // A list takes precedence over a family of the same id. When neither exists, the line is still
  // built, without either member.
  if (*list) {
    body.insert_or_assign("listId", json::Value(element));
  } else {
    auto family = store.line(model::tables::families, element);
    if (!family) return std::unexpected(std::move(family.error()));
    if (*family) body.insert_or_assign("familyId", json::Value(element));
  }
  body.insert_or_assign("updatedAt", json::Value(at));
  body.insert_or_assign("updatedBy", json::Value(by));
  lines::LineState change;
  // The key is the one own_line reads for this device, so once written this line is looked up
  // before any fallback.
  change.put(model::tables::views, ViewSettings::id(element, device), json::Value(std::move(body)));
  return change;
}

}  // namespace quillex::model::views
