// The application started on the collection of 100,000 cards, from the process's start to the first paint of
// its window with the card table's rows, beside the floor: the same base opened and the same rows (all
// cards, with their columns, cells and search keys) read by the window model's reading in plain C++, with no
// window. The program runs offscreen with a data folder of its own holding only that collection.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Quillex5/bench/books_file.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/new_items.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "QuillexCore/platform/app_settings.hpp"

extern char** environ;

namespace startup_bench {
namespace {

using namespace quillex::app::bench;
using quillex::app::AppModel;
using quillex::app::Library;
using quillex::app::ManualScheduler;

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A data folder whose library holds one collection, a copy of the bench base, adopted as the user would.
struct StartFolder {
  StartFolder()
      : folder(std::filesystem::temp_directory_path() /
               ("quillex-start-bench-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder / "home");
    // The program's runtime folder too, which Qt wants private.
    std::filesystem::permissions(folder / "home", std::filesystem::perms::owner_all);
    const std::filesystem::path copy = folder / "books.sqlite";
    for (const char* suffix : {"", "-wal"}) {
      std::error_code ec;
      std::filesystem::copy_file(books_path() + suffix, copy.string() + suffix,
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
    std::filesystem::create_directories(folder / "images");
    auto scheduler = std::make_shared<ManualScheduler>();
    auto defaults = std::make_shared<quillex::core_services::MemoryPreferences>();
    Library library(
        Library::Setup{folder.string(), folder.string(), defaults, scheduler->scheduling(), nullptr, true});
    quillex::core_services::JSONObject line;
    line.set("name", "Books");
    const auto adopted = library.list().adopt(copy.string(), (folder / "images").string(), line);
    if (!adopted) std::abort();
    path = library.collection_path(*adopted);
    scheduler->run_until_idle();
  }
  ~StartFolder() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
  std::string path;
};

StartFolder& start_folder() {
  static StartFolder made;
  return made;
}

// Starts the program and answers the nanoseconds from just before its start to its first painted rows; -1
// when it reported none.
std::int64_t launch(const StartFolder& data) {
  const std::string root = data.folder.string();
  const std::string home = (data.folder / "home").string();
  // A measured launch does not count itself in the daily usage count.
  std::vector<std::string> arguments = {QUILLEX_APP, "-dataRoot",      root, "-reportFirstPaint",
                                        "yes",       "-usageCounting", "NO"};
  std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "HOME=" + home,
                                          "XDG_CONFIG_HOME=" + home, "XDG_RUNTIME_DIR=" + home};
  std::vector<char*> argv, envp;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t child = 0;
  const std::int64_t started = monotonic_ns();
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return -1;
  }
  std::string said;
  char buffer[256];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  const auto at = said.find("first-paint ");
  if (at == std::string::npos) return -1;
  return std::atoll(said.c_str() + at + 12) - started;
}

void BM_StartToFirstPaintedRows(benchmark::State& state) {
  StartFolder& data = start_folder();
  // One launch first, so that every measured one finds the base in the page cache as the floor does.
  if (launch(data) < 0) {
    state.SkipWithError("the program reported no painted rows");
    return;
  }
  for (auto _ : state) {
    const std::int64_t took = launch(data);
    if (took < 0) {
      state.SkipWithError("the program reported no painted rows");
      break;
    }
    state.SetIterationTime(static_cast<double>(took) / 1e9);
  }
}
BENCHMARK(BM_StartToFirstPaintedRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: the same base opened and all its cards' rows read as the window reads them, without a window.
void BM_CoreOpenAndRows(benchmark::State& state) {
  StartFolder& data = start_folder();
  for (auto _ : state) {
    auto reading = quillex::app::read_collection(data.path, "2026-01-01", "EUR");
    if (!reading.content || reading.content->rows.size() != static_cast<std::size_t>(card_count)) {
      state.SkipWithError("rows are missing");
      break;
    }
    benchmark::DoNotOptimize(reading.content->rows.front());
  }
}
BENCHMARK(BM_CoreOpenAndRows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace startup_bench
