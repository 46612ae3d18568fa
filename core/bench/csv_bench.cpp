// A CSV file of 170,000 rows (about 24 MB) and 12 columns (texts, numbers, days, tags, a choice and a
// checkbox): read into the lines of a new collection (decoded, cut into records, typed by the header, every
// cell read), whole and in the parts the window's import takes, beside the SQLite shell's `.import` of the
// same file into a table; and the same collection exported from its base (read in one transaction, written,
// flushed and read back) beside a plain write and flush of the same bytes run by run, with the memory the
// export holds meanwhile, and beside its floor: every row it reads, read with bare statements on two
// connections, then the same bytes written and flushed. The reading is also measured without making the
// lines, to show which of the two steps costs. The import into a new base (the file opened, its lines put
// part by part in one transaction) shows its peak memory beside the file's own size ("x_file": how many
// times the file the memory rose), beside its floor: the same rows written into the same tables with SQLite
// alone, in one transaction. Each figure carries the machine's load ("load", the one-minute average) when it
// ended.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "QuillexCore/testing/bare_rows_floor.hpp"
#include "books_csv.hpp"
#include "csv/export.hpp"
#include "csv/import_reader.hpp"
#include "csv/source.hpp"
#include "foundation/paired_runs.hpp"
#include "foundation/peak_memory.hpp"
#include "import/import_source.hpp"
#include "store/collection_store.hpp"
#include "written_rows.hpp"

namespace csv_bench {
namespace {

namespace fs = std::filesystem;
using namespace quillex;

struct TakeImages : boundary::ImportPlatform {
  bool may_be_an_image(std::string_view) override { return true; }
};

struct NoImages : archive::ArchiveWriteSource {
  std::string large_image_path(const std::string&) override { return {}; }
  archive::ArchiveVolume volume(const std::string&) override { return {}; }
  void progress(std::uint64_t, std::uint64_t) override {}
  bool is_cancelled() override { return false; }
};

struct Table {
  fs::path root;
  fs::path file;
  fs::path plain;
  fs::path base;
  fs::path exported;

  Table() {
    std::random_device random;
    root = fs::temp_directory_path() / ("quillex-bench-csv-" + std::to_string(random()));
    fs::create_directories(root / "out");
    file = root / "Livres.csv";
    plain = root / "plain.csv";
    base = root / "books.base";
    const std::string text = bench::books_csv();
    std::ofstream(file, std::ios::binary) << text;
  }
  ~Table() { fs::remove_all(root); }

  // The file's collection written by the store, made when it is first asked for (the readings need none).
  const fs::path& written_base() {
    if (fs::exists(base)) return base;
    TakeImages platform;
    auto source = csv::import::CsvSource::open(file, "fr", platform);
    if (!source) std::abort();
    auto [model, cards] =
        csv::import::lines(source->parsed()->families, {}, "2026-01-01T00:00:00.000Z", "bench");
    auto store = store::CollectionStore::open(base.string(), false);
    if (!store || !store->in_one_transaction([&](auto& s) { return s.put(model); }) ||
        !store->in_one_transaction([&](auto& s) { return s.put(cards); })) {
      std::abort();
    }
    return base;
  }

  void empty_out() {
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
  }

  // The collection exported into `out`, emptied before.
  bool export_into_out() {
    NoImages platform;
    auto written = csv::csv_write(
        {(root / "out").string(), "Livres", written_base().string(), csv::CsvSeparator::Comma, "fr"},
        platform);
    if (!written) return false;
    exported = fs::path(written->folder) / "Livres.csv";
    return true;
  }
};

Table& table() {
  static Table made;
  return made;
}

void note_load(benchmark::State& state) {
  double load[1] = {0};
  if (::getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

void BM_CsvReadIntoLines(benchmark::State& state) {
  Table& t = table();
  TakeImages platform;
  for (auto _ : state) {
    auto source = csv::import::CsvSource::open(t.file, "fr", platform);
    if (!source) state.SkipWithError("the file did not open");
    auto lines = csv::import::lines(source->parsed()->families, {}, "2026-01-01T00:00:00.000Z", "bench");
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(t.file)));
  note_load(state);
}
BENCHMARK(BM_CsvReadIntoLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The reading on the import's road, the one the window's import sheet takes: the file opened through the
// import's table of formats (as its preview does), its contents asked, then its lines made in the parts the
// import takes them in, each part dropped where the import would give it fresh ids.
void BM_CsvReadInParts(benchmark::State& state) {
  Table& t = table();
  const import::Format formats[] = {csv::import::format()};
  const auto platform = std::make_shared<TakeImages>();
  for (auto _ : state) {
    auto source = import::ImportSource::open(formats, "csv", {t.file.string(), "", "fr", platform});
    if (!source) state.SkipWithError("the file did not open");
    if (!(*source)->contents((t.root / "scratch").string(), "2026-01-01T00:00:00.000Z", "bench"))
      state.SkipWithError("the contents were not read");
    std::size_t parts = 0;
    if (!(*source)->lines_in_parts({}, [&](import::SourceLines part) -> import::ImportResult<void> {
          benchmark::DoNotOptimize(part);
          ++parts;
          return {};
        }))
      state.SkipWithError("the lines were not made");
    state.counters["parts"] = static_cast<double>(parts);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(t.file)));
  note_load(state);
}
BENCHMARK(BM_CsvReadInParts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Opening alone: decoded, cut into records, typed by the header, every cell read; no line made.
void BM_CsvReadRecordsAndCells(benchmark::State& state) {
  Table& t = table();
  TakeImages platform;
  for (auto _ : state) {
    auto source = csv::import::CsvSource::open(t.file, "fr", platform);
    if (!source) state.SkipWithError("the file did not open");
    benchmark::DoNotOptimize(source);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(t.file)));
  note_load(state);
}
BENCHMARK(BM_CsvReadRecordsAndCells)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The import's road in the core: the file opened, then its lines put into a new base part by part, in one
// transaction.
void BM_CsvImportIntoBase(benchmark::State& state) {
  Table& t = table();
  TakeImages platform;
  const quillex::bench::PeakMemory memory;
  for (auto _ : state) {
    const fs::path base = t.root / "imported.base";
    fs::remove(base);
    auto source = csv::import::CsvSource::open(t.file, "fr", platform);
    if (!source) state.SkipWithError("the file did not open");
    auto store = store::CollectionStore::open(base.string(), false);
    if (!store) state.SkipWithError("the base did not open");
    auto put = store->in_one_transaction([&](store::CollectionStore& s) -> store::sqlite::Result<void> {
      std::optional<store::sqlite::StoreError> failed;
      csv::import::lines_in_parts(
          source->parsed()->families, {}, "2026-01-01T00:00:00.000Z", "bench",
          csv::import::CsvReader::lines_per_part, [&](import::SourceLines&& part) {
            json::Object tables = part.packed_cards ? part.take_cards() : std::move(part.model);
            auto lines = model::lines::LineState::from_owned(json::Value(std::move(tables)));
            if (!lines) std::abort();
            auto done = s.put(*lines);
            if (!done) failed = done.error();
            return done.has_value();
          });
      if (failed) return std::unexpected(*failed);
      return {};
    });
    if (!put) state.SkipWithError("the lines were not put");
  }
  memory.report(state);
  const double file_mb = static_cast<double>(fs::file_size(t.file)) / (1024 * 1024);
  state.counters["file_MB"] = file_mb;
  state.counters["x_file"] = state.counters["rise_MB"] / file_mb;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(t.file)));
  note_load(state);
}
BENCHMARK(BM_CsvImportIntoBase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The rows that the import wrote (or, run alone, the same file's collection written by the store), written
// into a new base with SQLite alone in one transaction.
void BM_CsvImportIntoBaseFloor(benchmark::State& state) {
  Table& t = table();
  const fs::path imported = t.root / "imported.base";
  const auto rows =
      bench::WrittenRows::read((fs::exists(imported) ? imported : t.written_base()).string(), 0);
  const fs::path base = t.root / "floor.base";
  for (auto _ : state) {
    fs::remove(base);
    if (!store::CollectionStore::open(base.string(), false)) state.SkipWithError("the base did not open");
    rows.write_into(base.string(), false);
  }
  state.counters["rows"] = static_cast<double>(rows.row_count());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(t.file)));
  note_load(state);
}
BENCHMARK(BM_CsvImportIntoBaseFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_CsvReadFloorSqliteImport(benchmark::State& state) {
  Table& t = table();
  const std::string db = (t.root / "import.sqlite").string();
  const std::string command = "rm -f '" + db + "' && sqlite3 '" + db + "' -cmd '.mode csv' '.import \"" +
                              t.file.string() + "\" books'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 .import failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(t.file)));
  note_load(state);
}
BENCHMARK(BM_CsvReadFloorSqliteImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The floor: the bytes of the file an export wrote, written to a file of their own and flushed with
// `fsync`, as plainly as a program can. True when they were.
bool write_plainly(const fs::path& file, const std::string& bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written =
      ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
  return ::close(fd) == 0 && written;
}

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each iteration is a pair: the export into an emptied folder, and its floor, the plain write and flush of
// the bytes it wrote into a new file (the first pair exports first). The memory the export holds is the first
// export's, taken before the floor holds its bytes.
void BM_CsvExport(benchmark::State& state) {
  Table& t = table();
  // The base it exports is written first, out of the timing and of the memory the export holds.
  t.written_base();
  const quillex::bench::PeakMemory memory;
  quillex::bench::PairedRuns pairs;
  std::string bytes;
  bool exported = true;
  bool written = true;
  const auto export_it = [&] { exported = t.export_into_out(); };
  // The first floor takes the bytes the first export wrote, after the memory that export held is read.
  const auto empty_plain = [&] {
    if (bytes.empty()) {
      memory.report(state);
      bytes = file_bytes(t.exported);
    }
    fs::remove(t.plain);
  };
  const auto write_them = [&] { written = write_plainly(t.plain, bytes); };
  for (auto _ : state) {
    const double road = pairs.run([&] { t.empty_out(); }, export_it, empty_plain, write_them).first;
    if (!exported || !written) {
      state.SkipWithError(exported ? "the plain write failed" : "the export failed");
      break;
    }
    state.SetIterationTime(road);
  }
  pairs.report(state);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

// Each iteration is a pair: the export into an emptied folder, and the cheapest road to the same bytes a
// program can take without making its cells: every row the export reads, read with bare statements on two
// connections, then its bytes written into a new file and flushed. The export's plain write alone above
// leaves the reading of the base out of its floor.
void BM_CsvExportBesideItsBareRows(benchmark::State& state) {
  Table& t = table();
  const fs::path& base = t.written_base();
  if (!t.export_into_out()) return state.SkipWithError("the export failed");
  const std::string bytes = file_bytes(t.exported);
  // The identifiers, the whole lines and the cards' heads, beside the values and elements.
  quillex::bench::BareRowsOnTwoConnections rows(base.string(),
                                                {"SELECT n, uuid FROM uuid", "SELECT tbl, id, body FROM line",
                                                 "SELECT n, family, created, trashed FROM card"});
  quillex::bench::PairedRuns pairs;
  bool exported = true;
  bool written = true;
  std::int64_t sum = 0;
  for (auto _ : state) {
    const double road = pairs
                            .run([&] { t.empty_out(); }, [&] { exported = t.export_into_out(); },
                                 [&] { fs::remove(t.plain); },
                                 [&] {
                                   sum += rows.read();
                                   written = write_plainly(t.plain, bytes);
                                 })
                            .first;
    if (!exported || !written) {
      state.SkipWithError(exported ? "the plain write failed" : "the export failed");
      break;
    }
    state.SetIterationTime(road);
  }
  benchmark::DoNotOptimize(sum);
  pairs.report(state);
}
BENCHMARK(BM_CsvExportBesideItsBareRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

}  // namespace
}  // namespace csv_bench
