// Image transfers against the in-memory account service, beside copying the same files on disk: 1,000 photos
// of 300 KB with their thumbnails sent from a folder (each large size hashed and put, eight at a time), and
// the same large sizes fetched into an empty folder (written safely: flushed and renamed). The floor copies
// the 2,000 files into a fresh folder with the file system's copy, as `cp` would, without flushing.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "images/folder.hpp"
#include "images/names.hpp"
#include "journal/image_sync.hpp"
#include "journal/memory.hpp"
#include "json/reader.hpp"
#include "store/collection_store.hpp"

namespace image_sync_bench {
namespace {

using quillex::images::ImageSize;
using quillex::images::folder::ImageFolder;
using quillex::journal::JournalLimits;
using quillex::journal::images::ImageSync;
using quillex::journal::memory::MemoryJournal;

constexpr int photos = 1000;
constexpr std::size_t photo_bytes = 300 * 1024;
constexpr std::size_t thumbnail_bytes = 12 * 1024;

// A folder under the temporary folder, removed with what it holds.
struct Scratch {
  std::filesystem::path path;
  explicit Scratch(std::string_view name) {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The photos, written once: their folder, their names, and a base whose cards cite them all.
struct Photos {
  Scratch scratch{"quillex-image-sync-bench"};
  std::filesystem::path folder = scratch.path / "images";
  std::vector<std::string> names;
  std::string base = (scratch.path / "b.quillex").string();

  Photos() {
    const ImageFolder images(folder, nullptr);
    std::mt19937_64 random(7);
    quillex::model::lines::LineState lines;
    const std::string mark = R"("updatedAt":"2026-03-01T10:00:00.000Z","updatedBy":"mac")";
    const auto put = [&](std::string_view table, const std::string& id, const std::string& members) {
      auto line = quillex::json::decode("{" + members + "," + mark + "}");
      if (!line) std::abort();
      lines.put(table, id, std::move(*line));
    };
    put("families", "F", R"("name":"Photos","rank":0)");
    put("fields", "img", R"("familyId":"F","label":"Cover","type":"image","rank":0)");
    for (int n = 0; n < photos; ++n) {
      std::string bytes(photo_bytes, '\0');
      for (char& byte : bytes) byte = static_cast<char>(random());
      const std::string name = quillex::images::name_of(bytes);
      if (!images.write_one(bytes, name, false) ||
          !images.write_one(bytes.substr(0, thumbnail_bytes), name, true)) {
        std::abort();
      }
      const std::string card = "c" + std::to_string(n);
      put("cards", card, R"("familyId":"F")");
      put("values", card + ".img", R"("cardId":")" + card + R"(","fieldId":"img","value":")" + name + '"');
      names.push_back(name);
    }
    auto store = quillex::store::CollectionStore::open(base, false);
    if (!store || !store->write(lines, "2026-03-01T10:00:00.000Z", "mac")) std::abort();
  }
};

const Photos& shared_photos() {
  static const Photos made;
  return made;
}

void BM_ImageSyncSend(benchmark::State& state) {
  const Photos& made = shared_photos();
  const ImageFolder folder(made.folder, nullptr);
  for (auto _ : state) {
    auto service = MemoryJournal::create();
    auto session = service->session("mac");
    const ImageSync sync(session, JournalLimits{});
    auto sent = sync.send(made.names, folder, {});
    if (!sent || sent->sent != 2 * photos) {
      state.SkipWithError("not everything went");
      break;
    }
  }
}
BENCHMARK(BM_ImageSyncSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ImageSyncFetch(benchmark::State& state) {
  const Photos& made = shared_photos();
  auto service = MemoryJournal::create();
  auto session = service->session("mac");
  const ImageSync sync(session, JournalLimits{});
  if (!sync.send(made.names, ImageFolder(made.folder, nullptr), {})) std::abort();
  auto base = quillex::store::CollectionStore::open(made.base, false);
  if (!base) std::abort();
  std::optional<Scratch> into;
  for (auto _ : state) {
    state.PauseTiming();
    into.reset();
    into.emplace("quillex-image-fetch-bench");
    const ImageFolder folder(into->path, nullptr);
    state.ResumeTiming();
    auto fetched = sync.fetch_all_large(*base, folder, nullptr, nullptr);
    if (!fetched || fetched->arrived != photos) {
      state.SkipWithError(fetched ? ("came: " + std::to_string(fetched->arrived)).c_str()
                                  : fetched.error().display().c_str());
      break;
    }
  }
}
BENCHMARK(BM_ImageSyncFetch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ImageSyncFloorCopy(benchmark::State& state) {
  const Photos& made = shared_photos();
  std::optional<Scratch> into;
  for (auto _ : state) {
    state.PauseTiming();
    into.reset();
    into.emplace("quillex-image-copy-bench");
    state.ResumeTiming();
    for (const auto& entry : std::filesystem::directory_iterator(made.folder)) {
      std::filesystem::copy_file(entry.path(), into->path / entry.path().filename());
    }
  }
}
BENCHMARK(BM_ImageSyncFloorCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace image_sync_bench
