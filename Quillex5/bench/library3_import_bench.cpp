// A Delicious Library 3 store imported from a window as a new collection, on virtual time, the way the import
// sheet does it (opened for its preview, then imported): core_bench's store of 20,000 media, its 2,000 covers
// photo-like JPEGs, so that the window prepares and stores each as it stores any image. Its time stands
// beside core_bench's floor of the same rows written bare while libvips alone stores the same covers
// (BM_Library3ImportFloorRowsAndCovers). The import's work and
// the covers it reduces side by side run on the window's own thread pool, as in the application; "cpu_ms" is
// the processor time of all of them.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QThreadPool>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Quillex5/model/exchange/archive_flow.hpp"
#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "QuillexCore/testing/sample_images.hpp"
#include "foundation/paired_runs.hpp"

namespace library3_import_bench {
namespace {

namespace fs = std::filesystem;
using quillex::app::AppModel;
using quillex::app::ArchiveFlow;
using quillex::app::ManualScheduler;

// Background work on the application's pool; the manual scheduler keeps the main thread's turns.
class PoolRunner final : public quillex::app::BackgroundRunner {
 public:
  void run(std::function<void()> work) override { quillex::app::QtScheduler::pool().start(std::move(work)); }
};

// Runs the main thread's turns until `done` answers true, as the window's event loop would.
template <class Done>
void settle(ManualScheduler& scheduler, Done done) {
  for (scheduler.run_until_idle(); !done(); scheduler.run_until_idle())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The store at `path`, core_bench's own, each of its covers a JPEG of its own; false when SQLite failed.
bool write_store(const fs::path& path) {
  std::ifstream file(QUILLEX_LIBRARY3_STORE);
  const std::string sql{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  sqlite3* db = nullptr;
  bool made = !sql.empty() && sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* update = nullptr;
  made = made &&
         sqlite3_prepare_v2(db, "UPDATE ZCOVERIMAGEDATAHOLDER SET ZCOMPRESSEDIMAGEDATA = ? WHERE Z_PK = ?",
                            -1, &update, nullptr) == SQLITE_OK;
  const std::vector<std::string> covers = quillex::core_services::testing::photo_jpegs(2000, 240, 320, 85);
  for (std::size_t c = 0; made && c < covers.size(); ++c) {
    sqlite3_bind_blob(update, 1, covers[c].data(), static_cast<int>(covers[c].size()), SQLITE_STATIC);
    sqlite3_bind_int64(update, 2, static_cast<sqlite3_int64>(c + 1));
    made = sqlite3_step(update) == SQLITE_DONE && sqlite3_reset(update) == SQLITE_OK;
  }
  sqlite3_finalize(update);
  made = made && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return made;
}

void BM_WindowImportsLibrary3(benchmark::State& state) {
  std::random_device random;
  const fs::path root =
      fs::temp_directory_path() / ("quillex-library3-import-bench-" + std::to_string(random()));
  fs::create_directories(root);
  const fs::path store = root / "Bench Items.deliciouslibrary3";
  if (!write_store(store)) {
    state.SkipWithError("the store was not written");
    return;
  }
  auto library = std::make_shared<quillex::app::testing::TestLibrary>(root / "data");
  library->resources_folder = QUILLEX_APP_RESOURCES;
  auto scheduler = std::make_shared<ManualScheduler>();
  quillex::app::Scheduling scheduling = scheduler->scheduling();
  scheduling.background = std::make_shared<PoolRunner>();
  auto model = AppModel::make(library, scheduling);
  ArchiveFlow& flow = model->part<ArchiveFlow>();
  std::size_t imported = 0;
  // The preview, which the user waits for before choosing to import, is also given apart.
  std::chrono::duration<double, std::milli> previewing{0};
  double processor = 0;
  for (auto _ : state) {
    const double started = quillex::bench::process_seconds();
    const auto opened = std::chrono::steady_clock::now();
    flow.open(store.string(), "deliciouslibrary3");
    settle(*scheduler, [&] { return flow.preview() || flow.notice(); });
    previewing += std::chrono::steady_clock::now() - opened;
    if (!flow.preview()) {
      state.SkipWithError("the store was not previewed");
      break;
    }
    const auto preview = *flow.preview();
    flow.dismiss_preview();
    flow.import_preview(preview, false);
    // Timed until the collection is adopted, not the window opening it.
    settle(*scheduler, [&] { return library->adopted.size() > imported || flow.notice(); });
    if (library->adopted.size() != ++imported || flow.notice()) {
      state.SkipWithError("the store was not imported");
      break;
    }
    processor += quillex::bench::process_seconds() - started;
  }
  state.counters["cpu_ms"] = benchmark::Counter(processor * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["preview_ms"] = benchmark::Counter(previewing.count(), benchmark::Counter::kAvgIterations);
  model.reset();
  library.reset();
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_WindowImportsLibrary3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace library3_import_bench
