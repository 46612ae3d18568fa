// The pane header's conditions and the layout step of its width.

#include "Quillex5/model/table/pane_header.hpp"

namespace quillex::app::pane_header {

// Bounds the value by `least`, so that enumerator has to stay the last one; 4 gives `least` and 5
// gives none. The check comes before the cast, so no Step outside the enumerators is made.
std::optional<Step> step_of(int raw) {
  if (raw < 0 || raw > static_cast<int>(Step::least)) return std::nullopt;
  return static_cast<Step>(raw);
}

Step Header::layout_step(Step measured) const {
  return thumbnails() && (!statistics || grouped_thumbnails) ? measured : Step::full;
}

bool Header::has_sort_menu(Step measured) const {
  return thumbnails() && !statistics && layout_step(measured) != Step::least;
}

Header header_of(const AppModel& model, std::size_t index) {
  Header header{.index = index};
  header.statistics = index == 0 && model.sheets().shown(Sheet::Statistics);
  const auto& panes = model.rows().panes();
  if (index >= panes.size()) return header;
  header.view = panes[index].view;
  // `thumbnails()` reads the view set just above, so the view has to be filled in first.
  header.grouped_thumbnails = index == 0 && panes[index].grouped && header.thumbnails();
  return header;
}

// The allowances stand for the controls a pane lacks: without the slider or the group menu, the rest fits
// in less width.
Step step_for(double width, const Header& header) {
  // A grid 400 wide without groups has its slider, so only 98 is added: 498 misses 534 but reaches
  // 391, which gives `tight`. A gallery of the same width also gains 173, and its 671 gives
  // `full`.
  const double slider = header.has_size_slider() ? 0 : 173;
  const double group = header.grouped_thumbnails ? 0 : 98;
  const double effective = width + slider + group;
  const bool sort = header.thumbnails() && !header.statistics;
  // The position in the array is the value of the Step, and the thresholds fall from left to
  // right, so the first one reached is the roomiest step that fits.
  static constexpr double with_sort[] = {634, 610, 534, 391};
  static constexpr double without_sort[] = {565, 541, 490, 353};
  const double* thresholds = sort ? with_sort : without_sort;
  for (int step = 0; step < 4; ++step)
    if (effective >= thresholds[step]) return static_cast<Step>(step);
  return Step::least;
}

int spacing(Step step) { return step < Step::tight ? 10 : 8; }
int leading_gap(Step step) { return step < Step::tight ? 4 : 0; }
bool shows_by_word(Step step) { return step == Step::full; }
bool group_icon_only(Step step) { return step >= Step::group_icon; }
bool sort_arrow(Step step) { return step <= Step::no_by; }
bool photo_icons(Step step) { return step < Step::tight; }
int slider_width(Step step) { return step < Step::tight ? 110 : 50; }
int group_menu_max_width(Step step) { return step < Step::tight ? 200 : 90; }

}  // namespace quillex::app::pane_header
