// The archive of a collection of 10,000 demo books, 1,000 of them with a cover of 100 KB (incompressible,
// as JPEG is): writing it (the base read in one transaction, the parts deflated, the file flushed and read
// back whole, then renamed) and reading it whole (every part and image held to its digest). The floors are
// the zip tools on the same files in the same run: `zip -r -5` of the archive's entries laid out in a
// folder, and `unzip -t` of the archive. Imported into a new collection, it stands beside its rows written
// bare into the same tables in one transaction and its images copied.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "archive/reader.hpp"
#include "archive/store_line_source.hpp"
#include "archive/writer.hpp"
#include "foundation/peak_memory.hpp"
#include "images/names.hpp"
#include "json/reader.hpp"
#include "model/lines.hpp"
#include "parts_target.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"
#include "written_rows.hpp"
#include "zip/zip_file.hpp"

namespace archive_bench {
namespace {

namespace fs = std::filesystem;
using namespace quillex::archive;

constexpr int card_count = 10'000;
constexpr int cover_count = 1'000;
constexpr std::size_t cover_bytes = 100 << 10;
constexpr std::string_view device = "bench-device";
constexpr std::string_view now = "2026-01-01T00:00:00.000Z";

struct Covers final : ArchiveWriteSource {
  fs::path folder;
  std::string large_image_path(const std::string& name) override {
    return (folder / (name + ".jpg")).string();
  }
  ArchiveVolume volume(const std::string&) override { return {}; }
  void progress(std::uint64_t, std::uint64_t) override {}
  bool is_cancelled() override { return false; }
};

// The collection, its covers, one archive of it, and its entries laid out as files.
struct Books {
  fs::path root;
  fs::path base;
  Covers covers;
  fs::path archive;
  fs::path entries;

  Books() {
    std::random_device random;
    root = fs::temp_directory_path() / ("quillex-bench-archive-" + std::to_string(random()));
    base = root / "books.base";
    covers.folder = root / "images";
    archive = root / "books.quillex";
    entries = root / "entries";
    fs::create_directories(covers.folder);
    auto store = quillex::store::CollectionStore::open(base.string(), false);
    if (!store || !quillex::model::demo::write(*store, card_count, device, 1, {})) std::abort();
    auto lines = store->all_lines();
    if (!lines) std::abort();
    std::string cover_field;
    for (auto [id, line] : *lines->table("fields")) {
      if (quillex::json::text_at(*line, "label") == "Couverture") cover_field = id;
    }
    std::mt19937_64 bytes_of(7);
    quillex::model::lines::LineState change;
    int n = 0;
    for (auto [card, line] : *lines->table("cards")) {
      if (n == cover_count) break;
      std::string cover(cover_bytes, '\0');
      for (char& c : cover) c = static_cast<char>(bytes_of());
      const std::string name = quillex::images::name_of(cover);
      std::ofstream(covers.folder / (name + ".jpg"), std::ios::binary) << cover;
      change.put("values", std::string(card) + "." + cover_field,
                 quillex::model::lines::restamped(
                     quillex::json::object(
                         {{"cardId", std::string(card)}, {"fieldId", cover_field}, {"value", name}}),
                     now, device));
      ++n;
    }
    if (!store->in_one_transaction([&](auto& s) { return s.put(change); })) std::abort();
    if (!write(archive)) std::abort();
    auto zip = quillex::zip::ZipFile::open(archive);
    for (const auto& entry : zip->entries()) {
      fs::create_directories((entries / entry.name).parent_path());
      std::ofstream(entries / entry.name, std::ios::binary) << *zip->read(entry, 1ULL << 30);
    }
  }
  ~Books() { fs::remove_all(root); }

  bool write(const fs::path& destination) {
    ArchiveWriteRequest request{destination.string(), R"({"name":"Livres"})", base.string(), "linux", "bench",
                                std::string(device),  std::string(now),       std::nullopt};
    return archive_write(request, covers).has_value();
  }
};

Books& books() {
  static Books made;
  return made;
}

// What the first pass of a write keeps of the cards' lines for the writing pass within the given bound, in
// MB.
double kept_mb(Books& b, std::uint64_t bound) {
  auto store = quillex::store::CollectionStore::open_reading(b.base.string());
  if (!store) return -1;
  writer::StoreLineSource source(*store);
  writer::KeptBatches kept;
  kept.bound = bound;
  if (!source.begin()) return -1;
  auto reading = writer::Reading::make(source);
  const bool surveyed = reading && reading->survey(b.covers, &kept);
  source.end();
  if (!surveyed) return -1;
  return static_cast<double>(kept.bytes) / (1 << 20);
}

void BM_ArchiveWrite(benchmark::State& state) {
  Books& b = books();
  // Kept within the write's bound, and what keeping every line would take.
  const double kept = kept_mb(b, writer::kept_lines_bytes);
  const double lines = kept_mb(b, std::numeric_limits<std::uint64_t>::max());
  const quillex::bench::PeakMemory memory;
  for (auto _ : state) {
    if (!b.write(b.root / "written.quillex")) state.SkipWithError("the archive was not written");
  }
  memory.report(state);
  state.counters["kept_MB"] = kept;
  state.counters["lines_MB"] = lines;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(b.archive)));
}
BENCHMARK(BM_ArchiveWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ArchiveWriteFloorZip(benchmark::State& state) {
  Books& b = books();
  const std::string command =
      "cd '" + b.entries.string() +
      "' && rm -f ../zipped.zip && zip -r -5 -q ../zipped.zip . && sync ../zipped.zip";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("zip failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(b.archive)));
}
BENCHMARK(BM_ArchiveWriteFloorZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ArchiveRead(benchmark::State& state) {
  Books& b = books();
  for (auto _ : state) {
    auto archive = reader::Reader::open(b.archive);
    if (!archive || !archive->verify_whole()) state.SkipWithError("the archive did not read whole");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(b.archive)));
}
BENCHMARK(BM_ArchiveRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ArchiveReadFloorUnzip(benchmark::State& state) {
  Books& b = books();
  const std::string command = "unzip -tq '" + b.archive.string() + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip -t failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(b.archive)));
}
BENCHMARK(BM_ArchiveReadFloorUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The archive imported into a new collection: its images written as files, its lines part by part, each part
// in a transaction of its own, then the base's WAL checkpointed, as a window imports it.
void BM_ArchiveImportIntoBase(benchmark::State& state) {
  Books& b = books();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(b.root / "imported");
    state.ResumeTiming();
    quillex::bench::PartsInto target(b.root / "imported" / "base.quillex", b.root / "imported" / "images");
    auto archive = reader::Reader::open(b.archive);
    if (!archive) {
      state.SkipWithError("the archive did not open");
      break;
    }
    auto report = archive->import_into(target, false);
    if (!target.opened() || !report || report->cards != card_count || !target.finish()) {
      state.SkipWithError("the archive was not imported");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_ArchiveImportIntoBase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The floor: the rows the import wrote, written into a new base with SQLite alone in one transaction and
// checkpointed, and the same images copied as files.
void BM_ArchiveImportIntoBaseFloor(benchmark::State& state) {
  Books& b = books();
  const fs::path imported = b.root / "imported" / "base.quillex";
  if (!fs::exists(imported)) {
    state.SkipWithError("the import did not run before");
    return;
  }
  const auto rows = quillex::bench::WrittenRows::read(imported.string(), 0);
  const fs::path floor = b.root / "floor";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(floor);
    fs::create_directories(floor);
    state.ResumeTiming();
    fs::copy(b.covers.folder, floor / "images");
    if (!quillex::store::CollectionStore::open((floor / "base.quillex").string(), false))
      state.SkipWithError("the base did not open");
    rows.write_into((floor / "base.quillex").string(), true);
  }
  state.counters["rows"] = static_cast<double>(rows.row_count());
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_ArchiveImportIntoBaseFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace archive_bench
