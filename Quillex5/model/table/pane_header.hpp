#pragma once

// What the header above a pane offers: the view picker, the statistics switch and grouping controls of the
// upper pane, the sort menu of a thumbnail pane, the size slider of a grid and the close button of the lower
// pane; and the layout step it takes for its width, each step dropping words, then titles, then room, then
// the sort menu, so that the header stays on one line however narrow the pane.
//
//   const auto shown = pane_header::header_of(*model, 0);
//   step = pane_header::step_for(width, shown);   // stored by the view only when it differs
//
// Main thread only; the header keeps no state of the pane.

#include <cstddef>
#include <optional>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::pane_header {

using model::views::PaneView;

// Compared by their order: each drops more than the one before.
enum class Step { full, no_by, group_icon, tight, least };
// The step of a raw value 0 to 4; none for any other.
std::optional<Step> step_of(int raw);

// The conditions of one pane's header, worked out afresh at each drawing.
struct Header {
  std::size_t index = 0;
  PaneView view = PaneView::Table;
  // The statistics take the place of the upper pane's cards.
  bool statistics = false;
  // Grouped, in the upper pane, as a grid or a gallery.
  bool grouped_thumbnails = false;
  bool operator==(const Header&) const = default;

  bool thumbnails() const { return view != PaneView::Table; }
  // The step the header lays itself out by: a table pane, and the statistics without grouping, stay full.
  Step layout_step(Step measured) const;
  bool offers_gallery() const { return index == 0; }
  bool has_statistics_switch() const { return index == 0; }
  bool has_group_switch() const { return index == 0; }
  bool group_switch_on() const { return grouped_thumbnails; }
  bool group_switch_enabled() const { return thumbnails() && !statistics; }
  bool has_group_menu() const { return grouped_thumbnails; }
  bool has_sort_menu(Step measured) const;
  bool has_size_slider() const { return view == PaneView::Grid && !statistics; }
  bool has_close_button() const { return index == 1; }
};

// A pane outside the panes reads as a table pane, not grouped.
Header header_of(const AppModel& model, std::size_t index);

// The layout step for the header's whole width in points.
Step step_for(double width, const Header& header);

// What each layout step changes.
int spacing(Step step);
int leading_gap(Step step);
bool shows_by_word(Step step);
bool group_icon_only(Step step);
bool sort_arrow(Step step);
bool photo_icons(Step step);
int slider_width(Step step);
int group_menu_max_width(Step step);

}  // namespace quillex::app::pane_header
