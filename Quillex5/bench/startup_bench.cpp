// The application started on the collection of 100,000 cards, from the process's start to the first paint of
// its window with the card table's rows, beside the floor: the same base opened and the same rows (all
// cards, with their columns, cells and search keys) read by the window model's reading in plain C++, with no
// window. The program runs with a data folder of its own holding only that collection, on an X display as a
// user starts it (an Xvfb of the benchmark's own, when Xvfb is installed), and offscreen, where Qt makes no
// connection to a display and no OpenGL context: the difference is what the X road costs before the rows.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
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
    const auto adopted = library.list().adopt({copy.string(), (folder / "images").string()}, line);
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

// An X server of the benchmark's own: Xvfb on a free display, told ready by the display number it writes on a
// pipe. QUILLEX_BENCH_DISPLAY names the first of ten numbers to try (where only some numbers may be taken);
// unset, Xvfb takes the first free one itself. No display when Xvfb is missing or none could be opened.
class XServer {
 public:
  XServer() {
    const char* first = std::getenv("QUILLEX_BENCH_DISPLAY");
    if (!first) {
      start(std::nullopt);
      return;
    }
    for (int number = std::atoi(first), last = number + 9; number <= last && display_.empty(); ++number)
      if (!start(number)) break;
  }
  ~XServer() {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", empty without a server.
  const std::string& display() const { return display_; }

 private:
  // False when Xvfb cannot be started at all.
  bool start(std::optional<int> number) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    const std::string fd = std::to_string(ready[1]);
    std::vector<std::string> arguments = {"Xvfb"};
    if (number) arguments.push_back(":" + std::to_string(*number));
    for (const char* argument :
         {"-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"})
      arguments.emplace_back(argument);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t server = 0;
    const int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (spawned != 0) {
      close(ready[0]);
      return false;
    }
    // The number and a newline once it listens; nothing when it ends first (the display was taken).
    std::string said;
    pollfd wait{ready[0], POLLIN, 0};
    char buffer[32];
    while (said.find('\n') == std::string::npos && poll(&wait, 1, 10'000) > 0) {
      const ssize_t got = read(ready[0], buffer, sizeof buffer);
      if (got <= 0) break;
      said.append(buffer, got);
    }
    close(ready[0]);
    if (said.empty() || said.front() < '0' || said.front() > '9') {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
      return true;
    }
    server_ = server;
    display_ = ":" + std::to_string(std::atoi(said.c_str()));
    return true;
  }

  pid_t server_ = 0;
  std::string display_;
};

XServer& x_server() {
  static XServer started;
  return started;
}

// Starts the program with the Qt platform of `environment` and answers the nanoseconds from just before its
// start to its first painted rows; -1 when it reported none.
std::int64_t launch(const StartFolder& data, const std::vector<std::string>& platform) {
  const std::string root = data.folder.string();
  const std::string home = (data.folder / "home").string();
  // A measured launch does not count itself in the daily usage count.
  std::vector<std::string> arguments = {QUILLEX_APP, "-dataRoot",      root, "-reportFirstPaint",
                                        "yes",       "-usageCounting", "NO"};
  std::vector<std::string> environment = {"HOME=" + home, "XDG_CONFIG_HOME=" + home,
                                          "XDG_RUNTIME_DIR=" + home};
  environment.insert(environment.end(), platform.begin(), platform.end());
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

// Nine launches each, one repetition a launch: their median and their worst beside the floor.
void launches(benchmark::State& state, const std::vector<std::string>& platform) {
  StartFolder& data = start_folder();
  // One launch first on each platform, so that every measured one finds the base and the program's libraries
  // in the page cache as the floor does.
  static std::vector<std::vector<std::string>> warmed;
  if (std::ranges::find(warmed, platform) == warmed.end()) {
    warmed.push_back(platform);
    if (launch(data, platform) < 0) {
      state.SkipWithError("the program reported no painted rows");
      return;
    }
  }
  for (auto _ : state) {
    const std::int64_t took = launch(data, platform);
    if (took < 0) {
      state.SkipWithError("the program reported no painted rows");
      break;
    }
    state.SetIterationTime(static_cast<double>(took) / 1e9);
  }
}

void BM_StartToFirstPaintedRowsOnX(benchmark::State& state) {
  const std::string& display = x_server().display();
  if (display.empty()) {
    state.SkipWithError("no X display: Xvfb is not installed or found no free display");
    return;
  }
  launches(state, {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
}

void BM_StartToFirstPaintedRowsOffscreen(benchmark::State& state) {
  launches(state, {"QT_QPA_PLATFORM=offscreen"});
}

double worst(const std::vector<double>& times) { return *std::ranges::max_element(times); }

// Nine launches, each timed by the launch itself, with their median and the worst.
void nine_launches(benchmark::internal::Benchmark* launch) {
  launch->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(9)
      ->ComputeStatistics("worst", worst)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_StartToFirstPaintedRowsOnX)->Apply(nine_launches);
BENCHMARK(BM_StartToFirstPaintedRowsOffscreen)->Apply(nine_launches);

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
