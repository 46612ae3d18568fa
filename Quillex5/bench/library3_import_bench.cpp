// A Delicious Library 3 store imported from a window as a new collection, on virtual time, the way the import
// sheet does it (opened for its preview, then imported): core_bench's store of 20,000 media, its 2,000 covers
// photo-like JPEGs, so that the window prepares and stores each as it stores any image. Its time stands
// beside core_bench's floor of the same rows written bare (BM_Library3ImportFloorRows).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Quillex5/bench/sheet_import.hpp"
#include "Quillex5/model/exchange/archive_flow.hpp"
#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "QuillexCore/testing/sample_images.hpp"

namespace library3_import_bench {
namespace {

namespace fs = std::filesystem;
using quillex::app::AppModel;
using quillex::app::ArchiveFlow;
using quillex::app::ManualScheduler;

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
  auto model = AppModel::make(library, scheduler->scheduling());
  ArchiveFlow& flow = model->part<ArchiveFlow>();
  std::size_t imported = 0;
  for (auto _ : state) {
    // The import's own work is measured, not the window opening the new collection.
    if (!quillex::app::bench::import_as_the_sheet_does(state, flow, *scheduler, store.string(),
                                                       "deliciouslibrary3"))
      break;
    state.PauseTiming();
    scheduler->run_until_idle();
    if (library->adopted.size() != ++imported || flow.notice()) {
      state.SkipWithError("the store was not imported");
      break;
    }
    state.ResumeTiming();
  }
  model.reset();
  library.reset();
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_WindowImportsLibrary3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace library3_import_bench
