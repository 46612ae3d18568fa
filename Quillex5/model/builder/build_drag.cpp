// The builder's drag and drop: the cell or tab under the pointer, the layout as the drop would leave it,
// and the drop's one write.

#include <algorithm>
#include <cmath>
#include <limits>

#include "Quillex5/model/builder/builder.hpp"

namespace quillex::app {

namespace {

// How far outside the box around all the cells the pointer may be and still aim at a cell, in the
// units of the frames.
constexpr double grid_reach = 16;
// How much each tab chip's frame grows on every side when the pointer is tested against it.
constexpr double tab_reach = 4;

// Zero inside the frame. Along each axis only the overshoot past the nearer edge counts: for a
// frame from 0 to 10 both ways, the point (13, 14) gives 3 and 4, hence a distance of 5.
double distance_to(const BuildRect& frame, double px, double py) {
  const double dx = std::max({frame.x - px, 0.0, px - (frame.x + frame.width)});
  const double dy = std::max({frame.y - py, 0.0, py - (frame.y + frame.height)});
  return std::hypot(dx, dy);
}

}  // namespace

// Finds the cell that contains the point, else the nearest one, so a pointer in the gap between
// two cells still has a target. None without frames or when the point is beyond the grid's reach.
std::optional<CellKey> GridGeometry::cell(double px, double py) const {
  if (frames.empty()) return std::nullopt;
  // The bounds start inverted, so the first frame sets all four of them.
  double left = std::numeric_limits<double>::max(), top = left;
  double right = std::numeric_limits<double>::lowest(), bottom = right;
  for (const auto& [key, frame] : frames) {
    left = std::min(left, frame.x);
    top = std::min(top, frame.y);
    right = std::max(right, frame.x + frame.width);
    bottom = std::max(bottom, frame.y + frame.height);
  }
  if (px < left - grid_reach || px > right + grid_reach || py < top - grid_reach || py > bottom + grid_reach)
    return std::nullopt;
  std::optional<CellKey> best;
  double nearest = std::numeric_limits<double>::max();
  for (const auto& [key, frame] : frames) {
    if (frame.contains(px, py)) return key;
    const double distance = distance_to(frame, px, py);
    // Strictly nearer, so of two cells at the same distance the one first in key order stays the
    // target.
    if (distance < nearest) {
      nearest = distance;
      best = key;
    }
  }
  return best;
}

void BuildDragging::cancel() {
  // Without a drag or pointer there is nothing to clear, and no notice goes out.
  if (!drag_ && !pointer_) return;
  drag_.reset();
  pointer_.reset();
  notices_.note(BuildDragChange::Drag);
}

// Serves both the start of a drag and each later move. A source other than the current one starts
// a new drag; the same source keeps the drag and only aims it anew.
void BuildDragging::drag_changed(const BuildDrag::Source& source, std::pair<double, double> start,
                                 std::pair<double, double> location) {
  const auto held = model_.hold_parts();
  Builder& builder = model_.part<Builder>();
  const std::size_t current = builder.current_tab();
  pointer_ = location;
  notices_.note(BuildDragChange::Drag);
  if (!drag_ || drag_->source != source) {
    // The frames are copied into the drag, so frames the canvas sets later do not shift the
    // targets of a drag under way.
    BuildDrag drag{source, GridGeometry{cells_}, tabs_, {}, {}, {}};
    const CardLayout layout = builder.build_layout();
    if (source.kind == BuildDrag::Kind::Item && !layout.tabs.empty()) {
      const auto& items = layout.tabs[current].items;
      if (source.index < items.size())
        if (const auto cell = drag.geometry.cell(start.first, start.second))
          drag.grab = {cell->x - items[source.index].x, cell->y - items[source.index].y};
    }
    drag_ = std::move(drag);
    builder.select(source.kind == BuildDrag::Kind::Field ? BuildSelection::field(source.field)
                                                         : BuildSelection::items({source.index}));
  }
  std::optional<CellKey> target;
  std::optional<std::size_t> target_tab;
  // Only whole items and fields can go to another tab; the corner drags resize within the grid.
  const bool moving = source.kind == BuildDrag::Kind::Item || source.kind == BuildDrag::Kind::Field;
  if (moving)
    for (const auto& [index, frame] : drag_->tabs) {
      // The chip of the tab being built is no target, so over it the pointer is tested against the
      // grid instead.
      if (index == current) continue;
      const BuildRect grown{frame.x - tab_reach, frame.y - tab_reach, frame.width + 2 * tab_reach,
                            frame.height + 2 * tab_reach};
      if (grown.contains(location.first, location.second)) {
        target_tab = index;
        break;
      }
    }
  // A tab comes before the grid, whose reach may overlap the chips; at most one of the two targets
  // is ever set.
  if (!target_tab) target = drag_->geometry.cell(location.first, location.second);
  drag_->target = target;
  drag_->target_tab = target_tab;
}

// Works on a copy and writes nothing. A layout equal to the one being built means the drop would
// do nothing, which the callers use as their test.
CardLayout BuildDragging::dropped_layout() const {
  const Builder& builder = model_.part<Builder>();
  CardLayout layout = builder.build_layout();
  if (!drag_ || builder.tab() >= layout.tabs.size()) return layout;
  const std::size_t tab = builder.current_tab();
  const auto& source = drag_->source;
  const auto& items = layout.tabs[tab].items;
  if (drag_->target_tab && *drag_->target_tab < layout.tabs.size()) {
    const std::size_t to = *drag_->target_tab;
    if (source.kind == BuildDrag::Kind::Field) {
      std::int64_t bottom = 0;
      // The first row below all items: items at row 0 with height 2 and at row 2 with height 3
      // give 5.
      for (const LayoutItem& item : layout.tabs[to].items) bottom = std::max(bottom, item.y + item.h);
      layout.add(LayoutItem::Content::field(source.field), to, 0, bottom);
    } else if (source.kind == BuildDrag::Kind::Item && source.index < items.size()) {
      layout.move_item(tab, source.index, to);
    }
    return layout;
  }
  if (!drag_->target) return layout;
  const CellKey target = *drag_->target;
  if (source.kind == BuildDrag::Kind::Field) {
    layout.add(LayoutItem::Content::field(source.field), tab, target.x, target.y);
    return layout;
  }
  if (source.index >= items.size()) return layout;
  const LayoutItem item = items[source.index];
  switch (source.kind) {
    case BuildDrag::Kind::Item:
      layout.drop(tab, source.index, target.x, target.y, drag_->grab.x, drag_->grab.y);
      break;
    case BuildDrag::Kind::Corner:
      // The cell under the pointer belongs to the item, hence the 1 added: an item at column 2
      // dragged to column 4 becomes 3 wide. Dragged to column 1 it would come to 0, so the size is
      // held at 1.
      layout.resize(tab, source.index, std::max<std::int64_t>(1, target.x - item.x + 1),
                    std::max<std::int64_t>(1, target.y - item.y + 1));
      break;
    case BuildDrag::Kind::LeftCorner:
      // The target column is the new left edge and goes on as it is; only the height is worked out
      // and held at 1 or more here.
      layout.resize_from_left(tab, source.index, target.x, std::max<std::int64_t>(1, target.y - item.y + 1));
      break;
    // Fields have returned above; the case only completes the switch.
    case BuildDrag::Kind::Field:
      break;
  }
  return layout;
}

// An item keeps its index while dragged within its tab. A field is not in the layout yet, so its
// index is the present count of items, the place after the last. None over another tab, where
// drag_ended picks the item itself.
std::optional<std::size_t> BuildDragging::dragged_item() const {
  if (!drag_ || drag_->target_tab) return std::nullopt;
  if (drag_->source.kind != BuildDrag::Kind::Field) return drag_->source.index;
  if (!drag_->target) return std::nullopt;
  const Builder& builder = model_.part<Builder>();
  const CardLayout layout = builder.build_layout();
  return layout.tabs.empty() ? 0 : layout.tabs[builder.current_tab()].items.size();
}

void BuildDragging::drag_ended() {
  if (!drag_) return;
  Builder& builder = model_.part<Builder>();
  // The result, the index and the drag are all taken before cancel clears the drag, and before the
  // save changes the layout they are worked out from.
  const CardLayout dropped = dropped_layout();
  const auto dragged = dragged_item();
  const BuildDrag drag = *drag_;
  const auto held = model_.hold_parts();
  cancel();
  if (!drag.target && !drag.target_tab) return;
  // A drop that changes nothing writes no step and leaves the selection made when the drag began.
  if (dropped == builder.build_layout()) return;
  builder.edits().save_layout(dropped);
  if (drag.target_tab && *drag.target_tab < dropped.tabs.size()) {
    const std::size_t to = *drag.target_tab;
    builder.set_tab(to);
    // The item that changed tabs is taken to be the last of the receiving tab: with 3 items there,
    // index 2.
    const std::size_t last = dropped.tabs[to].items.empty() ? 0 : dropped.tabs[to].items.size() - 1;
    builder.select(BuildSelection::items({last}));
    builder.mark_created(last);
    return;
  }
  if (!dragged) return;
  builder.select(BuildSelection::items({*dragged}));
  // Only a field placed from outside counts as created; an item moved or resized within its tab is
  // just selected.
  if (drag.source.kind == BuildDrag::Kind::Field) builder.mark_created(*dragged);
}

std::optional<CellKey> BuildDragging::origin(const BuildDrag::Source& source) const {
  const Builder& builder = model_.part<Builder>();
  const CardLayout layout = builder.build_layout();
  const std::size_t tab = builder.current_tab();
  if (source.kind == BuildDrag::Kind::Field || tab >= layout.tabs.size() ||
      source.index >= layout.tabs[tab].items.size())
    return std::nullopt;
  const LayoutItem& item = layout.tabs[tab].items[source.index];
  switch (source.kind) {
    case BuildDrag::Kind::Corner:
      // The last cell the item covers: column 2 with width 3 gives 4. A resize aimed back at this
      // cell yields the same size, the reverse of the sum in dropped_layout.
      return CellKey{item.x + item.w - 1, item.y + item.h - 1};
    case BuildDrag::Kind::LeftCorner:
      return CellKey{item.x, item.y + item.h - 1};
    default:
      return CellKey{item.x, item.y};
  }
}

void BuildDragging::aim(const BuildDrag::Source& source, const BuildRect& from, const BuildRect& to) {
  const auto middle = [](const BuildRect& frame) {
    return std::pair(frame.x + frame.width / 2, frame.y + frame.height / 2);
  };
  drag_changed(source, middle(from), middle(to));
}

bool BuildDragging::drop_if_changed(const std::optional<BuildSelection>& before) {
  Builder& builder = model_.part<Builder>();
  // Compared before ending the drag, since drag_ended does not say whether it wrote.
  if (drag_ && dropped_layout() != builder.build_layout()) {
    drag_ended();
    return true;
  }
  cancel();
  // Starting the drag replaced the selection, so an attempt without effect has to put the earlier
  // one back.
  builder.select(before);
  return false;
}

bool BuildDragging::step(const BuildDrag::Source& source, std::int64_t dx, std::int64_t dy) {
  const auto from = origin(source);
  // A step of zero both ways is refused also because the loop below would never leave its cell.
  if (drag_ || !from || (dx == 0 && dy == 0) || !cells_.contains(*from)) return false;
  Builder& builder = model_.part<Builder>();
  const auto held = model_.hold_parts();
  const auto before = builder.selection();
  const CardLayout layout = builder.build_layout();
  // The cells that way, as far as the grid goes; the first where the drop changes something is the one.
  for (CellKey cell{from->x + dx, from->y + dy}; cells_.contains(cell); cell = {cell.x + dx, cell.y + dy}) {
    // The source stays the same, so after the first try each call only moves the pointer of the
    // one drag. If the grid ends without a change, the last try is cancelled below.
    aim(source, cells_.at(*from), cells_.at(cell));
    if (dropped_layout() != layout) break;
  }
  return drop_if_changed(before);
}

bool BuildDragging::place_field(const std::string& field) {
  Builder& builder = model_.part<Builder>();
  const auto unplaced = builder.unplaced_fields();
  if (drag_ || cells_.empty() ||
      std::ranges::none_of(unplaced, [&](const Field& f) { return f.id == field; }))
    return false;
  // The grid's last row is the free one under the items.
  std::int64_t bottom = 0;
  for (const auto& [cell, frame] : cells_) bottom = std::max(bottom, cell.y);
  // The first column of that row, where the field's top left cell goes.
  const CellKey last{0, bottom};
  if (!cells_.contains(last)) return false;
  const auto held = model_.hold_parts();
  const auto before = builder.selection();
  const BuildRect& cell = cells_.at(last);
  // Start and end are the same cell, because a field has no place in the grid to come from.
  aim({BuildDrag::Kind::Field, 0, field}, cell, cell);
  return drop_if_changed(before);
}

bool BuildDragging::drop_on_tab(const BuildDrag::Source& source, std::size_t tab) {
  Builder& builder = model_.part<Builder>();
  const auto chip = tabs_.find(tab);
  if (drag_ || tab == builder.current_tab() || chip == tabs_.end()) return false;
  // Stays empty for the corner kinds, for an item without a laid out cell and for a field already
  // placed.
  std::optional<BuildRect> from;
  if (source.kind == BuildDrag::Kind::Item) {
    if (const auto cell = origin(source); cell && cells_.contains(*cell)) from = cells_.at(*cell);
  } else if (source.kind == BuildDrag::Kind::Field) {
    const auto unplaced = builder.unplaced_fields();
    if (std::ranges::any_of(unplaced, [&](const Field& f) { return f.id == source.field; }))
      from = chip->second;
  }
  // A resize never aims at a tab.
  if (!from) return false;
  const auto held = model_.hold_parts();
  const auto before = builder.selection();
  aim(source, *from, chip->second);
  return drop_if_changed(before);
}

}  // namespace quillex::app
