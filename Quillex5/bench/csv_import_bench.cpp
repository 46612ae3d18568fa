// A CSV file imported from a window as a new collection, on virtual time, the way the import sheet does it
// (opened for its preview, then imported): one file per shape that weighs on memory in its own way — many
// short rows, one short cell a row, rows of 200 cells, rows of 36 tags, a new choice on every row, and a
// header of thousands of columns. The floor is the file's own size: "x_file" says how many times the file the
// memory rose from the preview to the last line written (the window then opens the new collection, as it
// opens any other), which must stay under ten for every shape. The disk the import needed at its most (its
// base, WAL and images while it wrote) stands beside the size of the collection it made: "x_result".
// The core's CSV file of books (24 MB) is imported too: its time stands beside core_bench's floor of the same
// rows written bare. A header past the columns any table has is refused before it costs anything: its
// time and memory are those of the refusal.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "Quillex5/bench/sheet_import.hpp"
#include "Quillex5/model/exchange/archive_flow.hpp"
#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "foundation/peak_memory.hpp"

namespace csv_import_bench {
namespace {

namespace fs = std::filesystem;
using quillex::app::AppModel;
using quillex::app::ArchiveFlow;
using quillex::app::ManualScheduler;

// The header and the rows of one shape, row i made by `row(i)`; without a header, the core's CSV file of
// books, written by the core's tool.
struct Shape {
  std::string header;
  int rows;
  std::string (*row)(int);
  // Whether the file is refused when it opens.
  bool refused = false;
};

// The CSV file of books that core_bench imports, written at the path by quillex_books_base.
void write_books_csv(const fs::path& file) {
  std::string tool = QUILLEX_BOOKS_BASE, flag = "--csv", path = file.string();
  char* argv[] = {tool.data(), flag.data(), path.data(), nullptr};
  pid_t child = 0;
  int status = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) != 0 ||
      waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the CSV file of books was not written by %s\n", argv[0]);
    std::abort();
  }
}

std::string short_row(int i) {
  return "The book numbered " + std::to_string(i) + "," + std::to_string(1900 + i % 125) + "\n";
}

std::string wide_row(int i) {
  std::string row;
  for (int cell = 0; cell < 200; ++cell) row += (cell ? ",v" : "v") + std::to_string((i + cell) % 100000);
  return row + "\n";
}

std::string tagged_row(int i) {
  std::string row = "t" + std::to_string(i) + ",";
  for (int tag = 0; tag < 36; ++tag) row += (tag ? ";w" : "w") + std::to_string((i * 7 + tag) % 900);
  return row + "\n";
}

std::string choice_row(int i) { return "t" + std::to_string(i) + ",kind " + std::to_string(i) + "\n"; }

std::string one_cell_row(int i) { return "t" + std::to_string(i) + "\n"; }

// A few rows of a many-column file, every tenth cell filled.
std::string sparse_wide_row(int i) {
  std::string row;
  for (int cell = 0; cell < 5'000; ++cell) {
    if (cell) row += ',';
    if (cell % 10 == i % 10) row += "v" + std::to_string(cell);
  }
  return row + "\n";
}

std::string header_of(int columns) {
  std::string header;
  for (int cell = 0; cell < columns; ++cell) header += (cell ? ",C" : "C") + std::to_string(cell + 1);
  return header;
}

// The most the files under a folder took on the disk while it lives, sampled every millisecond: the import
// writes its base and WAL in a work folder, then moves them in.
class DiskPeak {
 public:
  explicit DiskPeak(fs::path folder)
      : folder_(std::move(folder)), sampler_([this] {
          while (!done_) {
            peak_ = std::max(peak_.load(), taken(folder_));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~DiskPeak() { stop(); }
  std::uintmax_t stop() {
    done_ = true;
    if (sampler_.joinable()) sampler_.join();
    return peak_;
  }
  // The bytes of the regular files under the folder, each file once: a base moved from the work folder into
  // the collections' while the walk goes on would otherwise be met on both sides of its move.
  static std::uintmax_t taken(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    std::set<std::pair<dev_t, ino_t>> met;
    std::error_code failed;
    for (fs::recursive_directory_iterator it(folder, failed), end; !failed && it != end;
         it.increment(failed)) {
      struct stat file {};
      if (::lstat(it->path().c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
          met.emplace(file.st_dev, file.st_ino).second)
        bytes += static_cast<std::uintmax_t>(file.st_size);
    }
    return bytes;
  }

 private:
  fs::path folder_;
  std::atomic<bool> done_{false};
  std::atomic<std::uintmax_t> peak_{0};
  std::thread sampler_;
};

void import_from_the_window(benchmark::State& state, const Shape& shape) {
  std::random_device random;
  const fs::path root = fs::temp_directory_path() / ("quillex-csv-import-bench-" + std::to_string(random()));
  fs::create_directories(root);
  const fs::path file = root / "Table.csv";
  if (shape.header.empty()) {
    write_books_csv(file);
  } else {
    std::ofstream out(file, std::ios::binary);
    out << shape.header << "\n";
    for (int i = 0; shape.row && i < shape.rows; ++i) out << shape.row(i);
  }
  auto library = std::make_shared<quillex::app::testing::TestLibrary>(root / "data");
  library->resources_folder = QUILLEX_APP_RESOURCES;
  auto scheduler = std::make_shared<ManualScheduler>();
  auto model = AppModel::make(library, scheduler->scheduling());
  ArchiveFlow& flow = model->part<ArchiveFlow>();
  const quillex::bench::PeakMemory memory;
  DiskPeak disk(root / "data");
  for (auto _ : state) {
    if (shape.refused) {
      // Refused as it opens: the preview's work is all there is, and the refusal its outcome.
      flow.open(file.string(), "csv");
      scheduler->run_until_idle();
      memory.report(state);
      state.counters["refused"] = flow.notice() && !flow.preview() ? 1 : 0;
      continue;
    }
    // The import's own work is measured, not the window opening the new collection.
    if (!quillex::app::bench::import_as_the_sheet_does(state, flow, *scheduler, file.string(), "csv")) break;
    memory.report(state);
    scheduler->run_until_idle();
    if (library->adopted.size() != 1 || flow.notice()) {
      state.SkipWithError("the file was not imported");
      break;
    }
  }
  constexpr double mb = 1024 * 1024;
  const double file_mb = static_cast<double>(fs::file_size(file)) / mb;
  state.counters["file_MB"] = file_mb;
  state.counters["x_file"] = state.counters["rise_MB"] / file_mb;
  state.counters["rows"] = shape.rows;
  const double disk_mb = static_cast<double>(disk.stop()) / mb;
  if (!library->adopted.empty()) {
    const double result_mb = static_cast<double>(DiskPeak::taken(root / "data" / "collections")) / mb;
    state.counters["disk_MB"] = disk_mb;
    state.counters["result_MB"] = result_mb;
    state.counters["x_result"] = disk_mb / result_mb;
  }
  model.reset();
  library.reset();
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

BENCHMARK_CAPTURE(import_from_the_window, ManyShortRows, Shape{"Title,Year [number]", 300'000, short_row})
    ->Name("BM_WindowImportsCsv/ManyShortRows")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(import_from_the_window, OneShortCellARow, Shape{"Title", 600'000, one_cell_row})
    ->Name("BM_WindowImportsCsv/OneShortCellARow")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(import_from_the_window, TwoHundredCellsARow, Shape{header_of(200), 3'000, wide_row})
    ->Name("BM_WindowImportsCsv/TwoHundredCellsARow")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(import_from_the_window, ThirtySixTagsARow, Shape{"Title,Words [tags]", 25'000, tagged_row})
    ->Name("BM_WindowImportsCsv/ThirtySixTagsARow")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
// The core's file of books, whose floor (its rows written bare in one transaction) is core_bench's
// BM_CsvImportIntoBaseFloor in the same run of `make bench`.
BENCHMARK_CAPTURE(import_from_the_window, Books, Shape{"", 170'000, nullptr})
    ->Name("BM_WindowImportsCsv/Books")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(import_from_the_window, ANewChoiceEachRow, Shape{"Title,Kind [choice]", 80'000, choice_row})
    ->Name("BM_WindowImportsCsv/ANewChoiceEachRow")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
// A wide sheet: 5,000 columns, each row filling one in ten.
BENCHMARK_CAPTURE(import_from_the_window, FiveThousandColumns, Shape{header_of(5'000), 200, sparse_wide_row})
    ->Name("BM_WindowImportsCsv/FiveThousandColumns")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
// One line of 200,000 columns, 1.5 MB: more than any table has.
BENCHMARK_CAPTURE(import_from_the_window, TwoHundredThousandColumns,
                  Shape{header_of(200'000), 0, nullptr, true})
    ->Name("BM_WindowImportsCsv/TwoHundredThousandColumns")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace csv_import_bench
