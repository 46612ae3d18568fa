#pragma once

// What the windows add to the core's view settings: the ids of the two sidebar elements that are no family
// or list, every pane view and class of device in order, and whether a pane shows groups.
//
//   if (ViewValues::shows_groups(settings.panes[0])) regroup();

#include <array>
#include <string_view>

#include "model/views.hpp"

namespace quillex::core_services::ViewValues {

using model::views::Device;
using model::views::Pane;
using model::views::PaneView;

// The sidebar elements of all cards and of the trash; every other element is named by its family or list.
inline constexpr std::string_view all = "all";
inline constexpr std::string_view trash = "trash";

inline constexpr std::array<PaneView, 3> all_views = {PaneView::Table, PaneView::Grid, PaneView::Gallery};
inline constexpr std::array<Device, 3> all_devices = {Device::Desktop, Device::Tablet, Device::Phone};

// Grouping on, a grid or a gallery, and a field to group by: a table never shows groups.
inline bool shows_groups(const Pane& pane) {
  return pane.grouped && pane.view != PaneView::Table && !pane.group.empty();
}

}  // namespace quillex::core_services::ViewValues
