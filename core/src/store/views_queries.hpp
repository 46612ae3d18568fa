#pragma once

// The view settings of a sidebar element (a family or a list) on a class of device, as the lines of table
// "views" keep them, and the change that saves them.
//
//   auto shown = model::views::view_settings(store, list_id, Device::Tablet);
//   auto change = model::views::view_line(store, settings, list_id, Device::Tablet, at, by);

#include <optional>
#include <string_view>

#include "model/lines.hpp"
#include "model/views.hpp"
#include "store/collection_store.hpp"

namespace quillex::model::views {

// The settings of the device's own line, else of the desktop's line, else the "display" of the element's
// list line, else of its family line; nothing when none holds any. A phone shows no gallery: its gallery
// panes come back as grids.
store::sqlite::Result<std::optional<ViewSettings>> view_settings(store::CollectionStore& store,
                                                                 std::string_view element, Device device);

// A change holding the one "views" line that saves the settings, marked (at, by), with "listId" or
// "familyId" when the base holds a list or a family of that id.
store::sqlite::Result<lines::LineState> view_line(store::CollectionStore& store, const ViewSettings& settings,
                                                  std::string_view element, Device device,
                                                  std::string_view at, std::string_view by);

}  // namespace quillex::model::views
