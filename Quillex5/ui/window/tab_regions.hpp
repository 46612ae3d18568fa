#pragma once

// The order Tab walks a window made of regions: the regions one after the other, in the order given, and in
// each its controls in the window's focus chain. The chain alone follows the order in which widgets were
// made, so that a toolbar made last, or fields a card pane builds as cards are chosen, would come anywhere;
// here a control's place follows the region it lies in. A region marked `whole` is one stop of its own when
// none of its controls takes Tab (a card read, not edited). Controls of no region come after the regions.
//
//   TabRegions order(window, {{toolbar}, {search}, {sidebar}, {list}, {pane, true}});
//   // in the window's focusNextPrevChild: if (QWidget* to = order.next(next)) { to->setFocus(…); return
//   true; }

#include <QPointer>
#include <QWidget>
#include <vector>

namespace quillex::app {

struct TabRegion {
  QPointer<QWidget> root;
  bool whole = false;
};

class TabRegions final {
 public:
  TabRegions(QWidget& window, std::vector<TabRegion> regions);

  // The stop after (or before) the focused widget, going round; nullptr when nothing in the window takes Tab.
  QWidget* next(bool forward) const;
  // Every stop in order, as Tab visits them.
  std::vector<QWidget*> stops() const;

 private:
  // The index of the region `widget` lies in: the nearest of its ancestors (or itself) that is a region.
  std::size_t region_of(const QWidget* widget) const;

  QWidget& window_;
  std::vector<TabRegion> regions_;
};

}  // namespace quillex::app
