// A collection window opened on the collection of 100,000 cards and showing its rows sorted by the first
// column. Its floor, the core's own rows of the same columns read in C++ and sorted the same way, is
// BM_CoreRowsAndSort of core_bench, which `make bench` runs in the same run. The window goes through the
// exported interface, builds the source's content (columns, cells, search keys) and filters and sorts on
// virtual time, so nothing waits.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Quillex5/bench/books_file.hpp"
#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace window_model_bench {
namespace {

using namespace quillex::app::bench;
using quillex::app::AppModel;
using quillex::app::ManualScheduler;
using quillex::app::testing::TestLibrary;

// A data folder whose collection "books" is a copy of the bench collection of 100,000 cards.
struct WindowFolder {
  WindowFolder()
      : folder(std::filesystem::temp_directory_path() /
               ("quillex-window-bench-" + std::to_string(::getpid()))) {
    library = std::make_shared<TestLibrary>(folder);
    const std::filesystem::path into = std::filesystem::path(library->collections_folder()) / "books.sqlite";
    for (const char* suffix : {"", "-wal"}) {
      std::error_code ec;
      std::filesystem::copy_file(books_path() + suffix, into.string() + suffix,
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
  }
  ~WindowFolder() {
    library.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
  std::shared_ptr<TestLibrary> library;
};

void BM_WindowOpensAndSorts(benchmark::State& state) {
  WindowFolder window;
  auto scheduler = std::make_shared<ManualScheduler>();
  for (auto _ : state) {
    auto model = AppModel::make(window.library, scheduler->scheduling());
    model->set_sidebar_selection(AppModel::SidebarItem{AppModel::SidebarKind::Collection, "books"});
    scheduler->run_until_idle();
    model->set_sort_order({{"0", true}});
    scheduler->run_until_idle();
    if (model->rows().shown().size() != static_cast<std::size_t>(card_count)) {
      state.SkipWithError(("rows are missing: " + model->writing().status()).c_str());
      break;
    }
    benchmark::DoNotOptimize(model->rows().shown().front());
    model.reset();
  }
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_WindowOpensAndSorts)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace window_model_bench
