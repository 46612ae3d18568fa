// The thumbnail grid of a pane over the collection of 100,000 cards, offscreen, every card with a thumbnail
// (40 photos shared among them) already in the window's stored images: scrolling one screen down, the time to
// lay out and paint the screen of tiles. The floor, in the same run, is the card table painting the same
// number of rows after scrolling as far. The grid's goal is at most twice the floor and under 16 ms a frame.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <set>

#include "Quillex5/bench/window_folder.hpp"
#include "Quillex5/model/images/stored_images.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/ui/table/rows_table.hpp"
#include "Quillex5/ui/table/thumbnail_grid.hpp"
#include "Quillex5/ui/window/window_views.hpp"
#include "QuillexCore/store/image_folder.hpp"
#include "QuillexCore/testing/sample_images.hpp"

namespace thumbnail_grid_bench {
namespace {

using namespace quillex::app;

QApplication& grid_bench_application() {
  static int argc = 1;
  static char name[] = "app_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// The window over the 100,000 cards, each given one of 40 stored photos as its thumbnail.
struct CoveredWindow {
  CoveredWindow() : window("quillex-grid-bench") {
    grid_bench_application();
    model = AppModel::make(window.library, scheduler->scheduling());
    model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "books"});
    scheduler->run_until_idle();
    quillex::core_services::ImageFolder folder(model->context().images_folder("books"));
    std::vector<std::string> names;
    for (const std::string& photo : quillex::core_services::testing::photo_jpegs(40, 600, 800))
      names.push_back(*folder.add(photo));
    std::size_t at = 0;
    for (const auto& row : model->rows().shown()) model->rows().set_image(row.id, names[at++ % names.size()]);
  }
  // Scrolls the view one screen further and paints it; back to the top past the end.
  static void scroll_and_paint(QAbstractScrollArea& view, QImage& canvas) {
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
    QPainter painter(&canvas);
    view.viewport()->render(&painter);
  }

  bench::WindowFolder window;
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<AppModel> model;
};

CoveredWindow& covered() {
  static CoveredWindow shared;
  return shared;
}

// The tiles a screen of the grid showed in the last run of the grid's benchmark.
int& tiles_shown() {
  static int tiles = 15;
  return tiles;
}

// The tiles the grid's screen shows, whole or in part.
int tiles_on_screen(ThumbnailGrid& grid) {
  std::set<int> shown;
  const QRect screen = grid.viewport()->rect();
  for (int y = screen.top(); y < screen.bottom(); y += 16)
    for (int x = screen.left(); x < screen.right(); x += 16)
      if (const QModelIndex index = grid.indexAt(QPoint(x, y)); index.isValid()) shown.insert(index.row());
  return static_cast<int>(shown.size());
}

void BM_GridScrollScreen(benchmark::State& state) {
  CoveredWindow& shared = covered();
  pane_settings::set_pane_view(*shared.model, quillex::model::views::PaneView::Grid, 0);
  shared.scheduler->run_until_idle();
  ThumbnailGrid grid(pane_views(shared.model), 0);
  grid.resize(1000, 800);
  grid.show();
  QImage canvas(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  // Every photo decoded once into the stored images, as after the first screens: the 40 photos come back
  // every 40 tiles.
  for (int screen = 0; screen < 12 || grid.pictures().loading() > 0; ++screen) {
    CoveredWindow::scroll_and_paint(grid, canvas);
    shared.scheduler->run_until_idle();
    QCoreApplication::processEvents();
  }
  for (auto _ : state) {
    CoveredWindow::scroll_and_paint(grid, canvas);
    if (grid.pictures().loading() > 0) state.SkipWithError("a thumbnail was not cached");
  }
  tiles_shown() = tiles_on_screen(grid);
  state.counters["tiles"] = tiles_shown();
  state.counters["cards"] = static_cast<double>(grid.items()->rowCount());
}
BENCHMARK(BM_GridScrollScreen)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_TableScrollSameRows(benchmark::State& state) {
  CoveredWindow& shared = covered();
  const int rows = tiles_shown();
  RowsTable table(pane_views(shared.model));
  table.resize(1000, 100);
  table.show();
  table.resize(1000,
               rows * table.verticalHeader()->defaultSectionSize() + table.horizontalHeader()->height() + 4);
  QImage canvas(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) CoveredWindow::scroll_and_paint(table, canvas);
  state.counters["rows"] = rows;
}
BENCHMARK(BM_TableScrollSameRows)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
}  // namespace thumbnail_grid_bench
