#pragma once

// The arithmetic of a card page and of the card pane's width, apart from any widget: the grid's columns,
// spans and row heights, where each cell goes, which layout a pane of a width draws, and the drag of the
// pane's edge with the window's bounds.
//
//   CardGridMetrics grid{4, 12};
//   auto rows = grid.row_heights(cells, 300, [&](std::size_t i, double width) { return measure(i, width); });
//   double height = grid.height(rows);
//
// Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillex::app {

// One cell of the grid: from column x and row y, w columns wide and h rows tall.
struct GridCell {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t w = 1;
  std::int64_t h = 1;
};

struct CardGridMetrics {
  std::int64_t columns = 12;
  double spacing = 12;

  // The width of one column: negative or not a number counts as 0.
  double column_width(double width) const;
  double span_width(std::int64_t w, double width) const;
  // The height of rows y to y + h - 1 with the gaps between them.
  double span_height(const std::vector<double>& rows, std::int64_t y, std::int64_t h) const;
  // The height of each row: single-row cells first, then spanning cells by increasing height in rows, each
  // growing its last row by what its rows still lack. `measure` gives a cell's height for a proposed width.
  std::vector<double> row_heights(const std::vector<GridCell>& cells, double width,
                                  const std::function<double(std::size_t, double)>& measure) const;
  // The sum of the rows and the gaps between them; 0 for no row.
  double height(const std::vector<double>& rows) const;
  // The width asked without a proposal: 80 points a column.
  double natural_width() const { return static_cast<double>(columns) * 80; }
  // The top-left corner of a cell within the grid, and its size.
  struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
  };
  Frame frame(const GridCell& cell, const std::vector<double>& rows, double width) const;
};

// The card pane draws the compact layout below 600 points and the wide one from 600 on.
bool pane_is_compact(double width);

// The card pane's width the window keeps for a proposal: at least 320, at most 900 and at most the detail
// column's width less what the cards keep with the edge (361, or more when their contents need more in the
// window's font), never below 320.
double bounded_card_width(double proposed, double detail_width, double cards_least = 361);
// The width the card pane starts with when none was kept.
inline constexpr double default_card_width = 460;
// The card pane's least width, and what the cards beside it keep with the one-point edge.
inline constexpr double least_card_width = 320;
inline constexpr double cards_and_edge_width = 361;

// The least widths of a collection window's three columns as they stand in its font: the sidebar with the
// splitter's handle, the cards with the edge, the card pane.
struct ColumnsLeast {
  double sidebar = 0;
  double cards = 0;
  double pane = 0;
};
// Whether the sidebar stands beside the cards in a window whose columns share `width`: as the user last
// chose it with the View menu's command, if they did; else it folds away while the three columns do not
// fit, so that the cards and the whole card pane stay on the window, and comes back as soon as they fit.
bool sidebar_stands(double width, const ColumnsLeast& least, std::optional<bool> chosen = std::nullopt);

// A drag of the pane's edge: every proposal is measured from the width at the start of the drag.
class PaneEdgeDrag {
 public:
  // Moves of less than this are no drag.
  static constexpr double threshold = 1;
  // The proposal for a move by `translation` points (negative: to the left) since the drag began, or none
  // while the move is still under the threshold of a drag that has not begun.
  std::optional<double> moved(double card_width, double translation);
  void end() { start_.reset(); }
  bool dragging() const { return start_.has_value(); }

 private:
  std::optional<double> start_;
};

}  // namespace quillex::app
