// The card page's grid and the card pane's width.

#include "Quillex5/model/card/card_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quillex::app {

// Turns grid cells and a proposed width into row heights and frames, and sets how wide the columns
// beside the grid may be. Widths go from column_width through span_width into row_heights, which
// calls back to measure each cell; the caller then hands the resulting rows to height and frame,
// which agree with them only for the same metrics and width. PaneEdgeDrag alone keeps state
// between calls: its starting width, until end.
double CardGridMetrics::column_width(double width) const {
  const double each = (width - static_cast<double>(columns - 1) * spacing) / static_cast<double>(columns);
  return std::isnan(each) || each < 0 ? 0 : each;
}

double CardGridMetrics::span_width(std::int64_t w, double width) const {
  // A span takes in the gaps it crosses: 4 columns 12 apart in 300 points are 66 wide each, so 2
  // of them span 12 + 132 = 144.
  return static_cast<double>(w - 1) * spacing + static_cast<double>(w) * column_width(width);
}

double CardGridMetrics::span_height(const std::vector<double>& rows, std::int64_t y, std::int64_t h) const {
  double sum = static_cast<double>(h - 1) * spacing;
  // Rows beyond the list add no height, though the gaps are still counted from h.
  for (std::int64_t r = std::max<std::int64_t>(y, 0); r < y + h && r < static_cast<std::int64_t>(rows.size());
       ++r)
    sum += rows[static_cast<std::size_t>(r)];
  return sum;
}

std::vector<double> CardGridMetrics::row_heights(
    const std::vector<GridCell>& cells, double width,
    const std::function<double(std::size_t, double)>& measure) const {
  std::int64_t count = 0;
  for (const GridCell& cell : cells) count = std::max(count, cell.y + cell.h);
  std::vector<double> rows(static_cast<std::size_t>(count), 0);
  // Cells outside the rows (a negative row) are never measured: no layout the core gives holds them.
  const auto inside = [&](const GridCell& cell) { return cell.y >= 0 && cell.w >= 1 && cell.h >= 1; };
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const GridCell& cell = cells[i];
    if (cell.h != 1 || !inside(cell)) continue;
    double& row = rows[static_cast<std::size_t>(cell.y)];
    row = std::max(row, measure(i, span_width(cell.w, width)));
  }
  std::vector<std::size_t> spanning;
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (cells[i].h >= 2 && inside(cells[i])) spanning.push_back(i);
  // Shorter spans go first so that taller ones see the growth already made; the stable sort keeps
  // the cells' own order among equals.
  std::ranges::stable_sort(spanning, {}, [&](std::size_t i) { return cells[i].h; });
  for (const std::size_t i : spanning) {
    const GridCell& cell = cells[i];
    // With rows of 20 and 30 and a gap of 12, a two-row cell has 62; measured at 80 it lacks 18,
    // and the second row becomes 48.
    const double missing = measure(i, span_width(cell.w, width)) - span_height(rows, cell.y, cell.h);
    if (missing > 0) rows[static_cast<std::size_t>(cell.y + cell.h - 1)] += missing;
  }
  return rows;
}

double CardGridMetrics::height(const std::vector<double>& rows) const {
  if (rows.empty()) return 0;
  return std::accumulate(rows.begin(), rows.end(), 0.0) + spacing * static_cast<double>(rows.size() - 1);
}

CardGridMetrics::Frame CardGridMetrics::frame(const GridCell& cell, const std::vector<double>& rows,
                                              double width) const {
  double top = 0;
  for (std::int64_t r = 0; r < cell.y && r < static_cast<std::int64_t>(rows.size()); ++r)
    top += rows[static_cast<std::size_t>(r)] + spacing;
  return {static_cast<double>(cell.x) * (column_width(width) + spacing), top, span_width(cell.w, width),
          span_height(rows, cell.y, cell.h)};
}

bool pane_is_compact(double width) { return width < 600; }

double bounded_card_width(double proposed, double detail_width, double cards_least) {
  // The outer max keeps the upper bound from falling below the lower one, which std::clamp
  // requires: a detail width of 600 leaves 239, raised to 320.
  const double upper =
      std::max(least_card_width, std::min(900.0, detail_width - std::max(cards_least, cards_and_edge_width)));
  return std::clamp(proposed, least_card_width, upper);
}

bool sidebar_stands(double width, const ColumnsLeast& least, std::optional<bool> chosen) {
  if (chosen) return *chosen;
  return width >= least.sidebar + least.cards + least.pane;
}

std::optional<double> PaneEdgeDrag::moved(double card_width, double translation) {
  if (!start_) {
    if (std::abs(translation) < threshold) return std::nullopt;
    start_ = card_width;
  }
  // Moving left widens the pane: from 460, a translation of -40 proposes 500. The width passed in
  // later moves is ignored, so changes do not add up.
  return *start_ - translation;
}

}  // namespace quillex::app
