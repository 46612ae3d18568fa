// Importing a Delicious Library 3 store of 20,000 media (books, films, music and games, with creators,
// genres, dates, prices, ratings, 6,000 synopses, 40 shelves, 500 loans) and 2,000 covers of 24 KiB into a
// new collection, as the application runs it: the source opened, the store snapshotted and read, every
// cover read and stored under its digest, the lines made and written into a new base part by part, each part
// in a transaction of its own, and the base's WAL checkpointed.
// The floors, in the same run: the same rows and covers copied into a new base with SQLite alone (INSERT …
// SELECT across attached bases), the rows the import wrote into the collection's tables written again bare,
// and those rows beside the window's covers stored by libvips alone.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "QuillexCore/services/image_codec.hpp"
#include "QuillexCore/testing/sample_images.hpp"
#include "QuillexCore/testing/vips_floor_process.hpp"
#include "bare_sqlite.hpp"
#include "foundation/paired_runs.hpp"
#include "images/names.hpp"
#include "import/import_source.hpp"
#include "library3/source.hpp"
#include "parts_target.hpp"
#include "store/collection_store.hpp"
#include "written_rows.hpp"

namespace library3_bench {
namespace {

namespace fs = std::filesystem;
using namespace quillex;

constexpr int media_count = 20'000;
constexpr int cover_count = 2'000;

// The floor: the same rows and covers, copied with SQLite alone.
constexpr const char* copy_sql = R"(
ATTACH DATABASE ?1 AS dl;
BEGIN;
CREATE TABLE media (pk INTEGER PRIMARY KEY, wished INTEGER, type TEXT, created REAL, cover INTEGER,
  title TEXT, creators TEXT, genres TEXT, publisher TEXT, published REAL, pages INTEGER, ean TEXT,
  rating INTEGER, price TEXT, notes TEXT);
INSERT INTO media SELECT Z_PK, Z_ENT = 3, ZTYPE, ZCREATIONDATE, ZCOVERIMAGEDATAHOLDER, ZTITLE,
  ZCREATORSCOMPOSITESTRING, ZGENRESCOMPOSITESTRING, ZPUBLISHERSCOMPOSITESTRING, ZPUBLISHDATE, ZPAGES, ZEAN,
  ZRATING, ZPRICE, ZNOTES FROM dl.ZABSTRACTMEDIUM WHERE Z_ENT IN (2, 3) ORDER BY Z_PK;
CREATE TABLE covers (pk INTEGER PRIMARY KEY, data BLOB);
INSERT INTO covers SELECT Z_PK, ZCOMPRESSEDIMAGEDATA FROM dl.ZCOVERIMAGEDATAHOLDER;
CREATE TABLE synopses (pk INTEGER PRIMARY KEY, medium INTEGER, html TEXT);
INSERT INTO synopses SELECT Z_PK, ZCONCEPTUALMEDIUM, ZHTMLSTRING FROM dl.ZABSTRACTSYNOPSIS ORDER BY ZORDER, Z_PK;
CREATE TABLE loans (medium INTEGER, borrower TEXT, due REAL);
INSERT INTO loans SELECT l.ZPHYSICALMEDIUM, s.ZFIRSTNAME || ' ' || s.ZLASTNAME, l.ZDUEDATE
  FROM dl.ZLOAN l LEFT JOIN dl.ZSHELF s ON s.Z_PK = l.ZBORROWER;
CREATE TABLE shelves (pk INTEGER PRIMARY KEY, name TEXT);
INSERT INTO shelves SELECT Z_PK, ZNAME FROM dl.ZSHELF WHERE Z_ENT = 8 AND ZPREDICATESTRING IS NULL;
CREATE TABLE members (shelf INTEGER, medium INTEGER);
INSERT INTO members SELECT Z_8INCLUDEDSHELVES, Z_2INCLUDEDMEDIA FROM dl.Z_2INCLUDEDSHELVES ORDER BY 2;
COMMIT;
DETACH DATABASE dl;
)";

struct Library {
  fs::path root;
  fs::path store;
  fs::path resources;

  Library() {
    std::random_device random;
    root = fs::temp_directory_path() / ("quillex-bench-library3-" + std::to_string(random()));
    store = root / "Bench Items.deliciouslibrary3";
    resources = fs::path(QUILLEX_SOURCE_DIR) / "shared" / "app";
    fs::create_directories(root);
    sqlite3* db = nullptr;
    bench::check(sqlite3_open(store.c_str(), &db), db);
    std::ifstream file(fs::path(QUILLEX_SOURCE_DIR) / "core" / "bench" / "library3_store.sql");
    const std::string sql{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    bench::check(sql.empty() ? SQLITE_CANTOPEN : sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr),
                 db);
    sqlite3_close(db);
  }
  ~Library() { fs::remove_all(root); }
};

Library& library() {
  static Library made;
  return made;
}

void BM_Library3Import(benchmark::State& state) {
  Library& lib = library();
  const import::Format formats[] = {import::delicious::DeliciousLibrary3Source::format()};
  std::int64_t cards = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path run = lib.root / "run";
    fs::remove_all(run);
    fs::create_directories(run / "images");
    state.ResumeTiming();

    auto source = import::ImportSource::open(
        formats, "deliciouslibrary3",
        {lib.store.string(), (lib.resources / "labels.json").string(), "en", nullptr});
    if (!source) {
      state.SkipWithError("the store did not open");
      break;
    }
    auto contents = (*source)->contents((run / "scratch").string(), "2026-01-01T00:00:00.000Z", "bench");
    if (!contents || contents->images.size() != cover_count) {
      state.SkipWithError("the store did not read");
      break;
    }
    import::ImageNames names;
    for (const import::SourceImage& image : contents->images) {
      auto bytes = (*source)->read(image.entry);
      if (!bytes) continue;
      std::string name = images::name_of(*bytes);
      std::ofstream(run / "images" / name, std::ios::binary) << *bytes;
      names.emplace(image.entry, std::move(name));
    }
    // Part after part, each in a transaction of its own, then the checked checkpoint, as a window imports.
    bench::PartsInto target(run / "collection.sqlite", run / "images");
    if (!target.opened()) {
      state.SkipWithError("the base did not open");
      break;
    }
    auto put =
        (*source)->put_lines(names, "2026-01-01T00:00:00.000Z", "bench", target.base(), [] { return false; });
    if (!put || !target.finish()) {
      state.SkipWithError("the lines were not written");
      break;
    }
    cards += (*put)["cards"];
  }
  state.counters["cards"] =
      benchmark::Counter(static_cast<double>(cards), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Library3Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Library3ImportFloorSqliteCopy(benchmark::State& state) {
  Library& lib = library();
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path copy = lib.root / "copy.sqlite";
    fs::remove(copy);
    state.ResumeTiming();
    sqlite3* db = nullptr;
    bench::check(sqlite3_open(copy.c_str(), &db), db);
    const char* rest = copy_sql;
    while (*rest) {
      sqlite3_stmt* statement = nullptr;
      bench::check(sqlite3_prepare_v2(db, rest, -1, &statement, &rest), db);
      if (!statement) break;
      sqlite3_bind_text(statement, 1, lib.store.c_str(), -1, SQLITE_TRANSIENT);
      bench::check(sqlite3_step(statement), db);
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
  }
}
BENCHMARK(BM_Library3ImportFloorSqliteCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The rows that the import wrote into the collection's tables, written into a new base with SQLite alone in
// one transaction (the covers, which the import stores as files, are left out).
void BM_Library3ImportFloorRows(benchmark::State& state) {
  Library& lib = library();
  const fs::path imported = lib.root / "run" / "collection.sqlite";
  if (!fs::exists(imported)) {
    state.SkipWithError("the import did not run before");
    return;
  }
  const auto rows = bench::WrittenRows::read(imported.string(), 0);
  const fs::path base = lib.root / "rows.sqlite";
  for (auto _ : state) {
    fs::remove(base);
    if (!store::CollectionStore::open(base.string(), false)) state.SkipWithError("the base did not open");
    rows.write_into(base.string(), true);
  }
  state.counters["rows"] = static_cast<double>(rows.row_count());
}
BENCHMARK(BM_Library3ImportFloorRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The window's 2,000 photo-like covers, and the rows the import wrote, for the floors of the window's road.
struct RowsAndCovers {
  bench::WrittenRows rows;
  std::vector<std::string> covers;
};

const RowsAndCovers* rows_and_covers(benchmark::State& state) {
  const fs::path imported = library().root / "run" / "collection.sqlite";
  if (!fs::exists(imported)) {
    state.SkipWithError("the import did not run before");
    return nullptr;
  }
  static const RowsAndCovers made{bench::WrittenRows::read(imported.string(), 0),
                                  core_services::testing::photo_jpegs(cover_count, 240, 320, 85)};
  return &made;
}

// The rows written bare into a new base while `stored` stores the covers into a new folder, both timed from
// `begin` (which starts the covers) to the end of the later; `prepared` sets up what `begin` needs untimed.
// "cpu_ms" is the processor time of both.
template <class Prepared, class Begin, class Stored>
void rows_beside_covers(benchmark::State& state, const RowsAndCovers& made, Prepared prepared, Begin begin,
                        Stored stored) {
  const fs::path base = library().root / "rows.sqlite";
  const fs::path folder = library().root / "covers";
  double processor = 0;
  for (auto _ : state) {
    fs::remove(base);
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto work = prepared(folder);
    const double started = bench::process_seconds();
    const auto begun = std::chrono::steady_clock::now();
    begin(work);
    if (!store::CollectionStore::open(base.string(), false)) state.SkipWithError("the base did not open");
    made.rows.write_into(base.string(), true);
    const bool done = stored(work);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
    processor += bench::process_seconds() - started;
    if (!done) state.SkipWithError("the covers were not stored");
  }
  state.counters["cpu_ms"] = benchmark::Counter(processor * 1e3, benchmark::Counter::kAvgIterations);
  fs::remove_all(folder);
}

bool write_file(const fs::path& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// Both sizes of every cover, made by the codec's reduction on every processor and written as plain files,
// the folder's file system flushed once at the end.
bool store_covers(const std::vector<std::string>& covers, const fs::path& folder) {
  core_services::VipsImageCodec codec;
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < bench::processors(); ++t)
    threads.emplace_back([&] {
      for (std::size_t at = next++; at < covers.size(); at = next++) {
        const auto large = codec.reduced(covers[at], 2048, 0.85);
        const auto thumbnail = large ? codec.reduced(*large, 256, 0.75) : std::nullopt;
        const fs::path stem = folder / std::to_string(at);
        if (!thumbnail || !write_file(stem.string() + ".jpg", *large) ||
            !write_file(stem.string() + "-256.jpg", *thumbnail))
          failed = true;
      }
    });
  for (std::thread& thread : threads) thread.join();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool flushed = fd >= 0 && ::syncfs(fd) == 0;
  if (fd >= 0) ::close(fd);
  return !failed && flushed;
}

// The window's road's floor: the same rows written bare while the same covers are reduced the fastest way
// this machine has (the codec's own short road for plain JPEGs, about ten times libvips') and stored as
// files, with none of the import's reading, naming or safe writes of each file. The window's import
// (app_bench's BM_WindowImportsLibrary3) stands beside it.
void BM_Library3ImportFloorRowsAndCovers(benchmark::State& state) {
  const RowsAndCovers* made = rows_and_covers(state);
  if (made == nullptr) return;
  core_services::start_vips();
  struct Covers {
    fs::path folder;
    std::thread storing;
    bool stored = false;
  };
  rows_beside_covers(
      state, *made, [](const fs::path& folder) { return std::make_unique<Covers>(Covers{folder}); },
      [&](std::unique_ptr<Covers>& covers) {
        covers->storing = std::thread(
            [&made, &covers = *covers] { covers.stored = store_covers(made->covers, covers.folder); });
      },
      [](std::unique_ptr<Covers>& covers) {
        covers->storing.join();
        return covers->stored;
      });
}
BENCHMARK(BM_Library3ImportFloorRowsAndCovers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A comparison, not a floor: the same rows beside the covers stored by libvips alone, in a process of its own
// with libvips' defaults, each cover on one worker, on every processor, the files flushed once.
void BM_Library3ImportRowsAndCoversByLibvips(benchmark::State& state) {
  const RowsAndCovers* made = rows_and_covers(state);
  if (made == nullptr) return;
  rows_beside_covers(
      state, *made,
      [&](const fs::path& folder) {
        return std::make_unique<bench::VipsFloorProcess>(made->covers, bench::processors(), true, folder);
      },
      [](std::unique_ptr<bench::VipsFloorProcess>& floor) { floor->run(); },
      [](std::unique_ptr<bench::VipsFloorProcess>& floor) { return floor->ready() && floor->finished(); });
}
BENCHMARK(BM_Library3ImportRowsAndCoversByLibvips)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
}  // namespace library3_bench
