#include "Quillex5/ui/window/tab_regions.hpp"

#include <QApplication>
#include <algorithm>

namespace quillex::app {
namespace {

// As Qt's own walk: shown, enabled, taking Tab, and not handing its focus on to another widget.
bool takes_tab(const QWidget& window, const QWidget& widget) {
  return widget.window() == &window && widget.isVisibleTo(&window) && widget.isEnabled() &&
         (widget.focusPolicy() & Qt::TabFocus) && !widget.focusProxy();
}

}  // namespace

TabRegions::TabRegions(QWidget& window, std::vector<TabRegion> regions)
    : window_(window), regions_(std::move(regions)) {}

std::size_t TabRegions::region_of(const QWidget* widget) const {
  for (; widget && widget != &window_; widget = widget->parentWidget())
    for (std::size_t i = 0; i < regions_.size(); ++i)
      if (regions_[i].root == widget) return i;
  return regions_.size();
}

std::vector<QWidget*> TabRegions::stops() const {
  std::vector<std::vector<QWidget*>> by_region(regions_.size() + 1);
  for (QWidget* w = window_.nextInFocusChain(); w && w != &window_; w = w->nextInFocusChain())
    if (takes_tab(window_, *w)) by_region[region_of(w)].push_back(w);
  std::vector<QWidget*> order;
  for (std::size_t i = 0; i < by_region.size(); ++i) {
    if (i < regions_.size() && by_region[i].empty() && regions_[i].whole && regions_[i].root &&
        regions_[i].root->isVisibleTo(&window_) && regions_[i].root->isEnabled())
      order.push_back(regions_[i].root);
    order.insert(order.end(), by_region[i].begin(), by_region[i].end());
  }
  return order;
}

QWidget* TabRegions::next(bool forward) const {
  const std::vector<QWidget*> order = stops();
  if (order.empty()) return nullptr;
  // The focused widget may be no stop (a field's inner part, a pane taking clicks only): it goes on from the
  // nearest stop that contains it, or from its region's start.
  QWidget* from = QApplication::focusWidget();
  auto at = order.end();
  for (QWidget* w = from; w && at == order.end() && w != &window_; w = w->parentWidget())
    at = std::ranges::find(order, w);
  if (at == order.end()) {
    const std::size_t region = region_of(from);
    const auto first_after = std::ranges::find_if(order, [&](QWidget* w) { return region_of(w) >= region; });
    if (forward) return first_after == order.end() ? order.front() : *first_after;
    return first_after == order.begin() ? order.back() : *(first_after - 1);
  }
  if (forward) return ++at == order.end() ? order.front() : *at;
  return at == order.begin() ? order.back() : *(at - 1);
}

}  // namespace quillex::app
