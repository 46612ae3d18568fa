#pragma once

// The drag and drop of the layout builder: the frames of the grid's cells and of the tab chips (in the
// grid's own coordinates, as the canvas lays them out), the drag under way with the cell or tab under the
// pointer, the layout as the drop would leave it, and the drop's one write.
//
//   dragging.set_cells(frames);
//   dragging.drag_changed({BuildDrag::Kind::Item, 0, {}}, start, pointer);
//   dragging.drag_ended();                 // one step "layout", the item moved
//   dragging.step({BuildDrag::Kind::Item, 0, {}}, 1, 0);   // the same with the keys: a cell to the right
//
// A part of the window, reached through `Builder`; main thread only.

#include <map>
#include <optional>
#include <utility>

#include "Quillex5/model/builder/build_values.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

enum class BuildDragChange { Drag };

class BuildDragging final : public NoticedPart<BuildDragChange> {
 public:
  explicit BuildDragging(AppModel& model) : model_(model) {}
  void collection_closed() override { cancel(); }

  const std::optional<BuildDrag>& drag() const { return drag_; }
  const std::optional<std::pair<double, double>>& pointer() const { return pointer_; }
  // The layout being built as the drop would leave it; the item the drop would leave chosen.
  CardLayout dropped_layout() const;
  std::optional<std::size_t> dragged_item() const;

  // Where the canvas laid out its cells and tab chips; a drag starts on these. No view is told.
  void set_cells(std::map<CellKey, BuildRect> frames) { cells_ = std::move(frames); }
  void set_tabs(std::map<std::size_t, BuildRect> frames) { tabs_ = std::move(frames); }
  void drag_changed(const BuildDrag::Source& source, std::pair<double, double> start,
                    std::pair<double, double> location);
  void drag_ended();
  // No drag, nothing written.
  void cancel();

  // The drops the keys make, each as a drag from the source's own cell would make it, with its choice and
  // its mark; each says whether it wrote. A step goes from the item's first cell (from its corner's for a
  // resize) to the nearest cell that way whose drop changes the layout, past those where a drop would change
  // nothing; a field goes into the first cell of the grid's last row, which is free; an item or a field goes
  // to another tab as onto its chip. None while a drag is under way.
  bool step(const BuildDrag::Source& source, std::int64_t dx, std::int64_t dy);
  bool place_field(const std::string& field);
  bool drop_on_tab(const BuildDrag::Source& source, std::size_t tab);

 private:
  // The cell a step starts from; none for a field, or an item the current tab lacks.
  std::optional<CellKey> origin(const BuildDrag::Source& source) const;
  // The drag as the pointer would make it from the middle of one frame to the middle of another.
  void aim(const BuildDrag::Source& source, const BuildRect& from, const BuildRect& to);
  // Ends the drag when its drop would change the layout; else cancels it and gives the choice back.
  bool drop_if_changed(const std::optional<BuildSelection>& before);

  AppModel& model_;
  std::optional<BuildDrag> drag_;
  std::optional<std::pair<double, double>> pointer_;
  std::map<CellKey, BuildRect> cells_;
  std::map<std::size_t, BuildRect> tabs_;
};

}  // namespace quillex::app
