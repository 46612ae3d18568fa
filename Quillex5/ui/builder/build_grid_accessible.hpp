#pragma once

// What screen readers hear of the layout builder's canvas: a list named "Layout", described by its keys,
// whose items are the tab chips (buttons, the current one selected), the placed items of the current tab in
// reading order ("Title · Text", with their place) and the fields not placed, each selected while chosen,
// focused while the keys act on it, placed where it is drawn, and chosen by its default action. The items
// are made as a reader asks for them and forgotten when the canvas shows other elements.
//
//   build_grid_accessible::install();       // once, before the first canvas is read
//   build_grid_accessible::follow(grid);     // the canvas drew anew: new elements, choice or focus are told
//   build_grid_accessible::focused(grid);    // the canvas took the focus: its focused element is told

namespace quillex::app {

class BuildGrid;

namespace build_grid_accessible {

void install();
void follow(BuildGrid& grid);
void focused(BuildGrid& grid);

}  // namespace build_grid_accessible
}  // namespace quillex::app
