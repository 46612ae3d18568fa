// Writing the site of a collection of 10,000 cards, 1,000 of them with a cover: the content read, the site
// built in memory and placed into a folder (each file written safely, each image linked to its source).
// The floor writes the same files' bytes with plain writes and copies the same image files, so the ratio
// shows what reading the base, building the files and writing them safely add to moving the bytes.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "images/names.hpp"
#include "model/lines.hpp"
#include "site/files.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"
#include "store/lists_queries.hpp"
#include "store/schema_queries.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillex;

constexpr int card_count = 10'000;
constexpr int image_count = 1'000;

// The demo collection with a cover on its first 1,000 cards, and its image folder, made once.
struct Collection {
  fs::path root;
  fs::path base;
  fs::path images;

  Collection() {
    std::random_device random;
    root = fs::temp_directory_path() / ("quillex-bench-site-" + std::to_string(random()));
    base = root / "b.quillex";
    images = root / "images";
    fs::create_directories(images);
    auto store = store::CollectionStore::open(base.string(), true);
    if (!store || !model::demo::write(*store, card_count, "mac-1", 5, {})) std::abort();
    if (!store->read_numbers()) std::abort();
    auto families = model::schema::families(*store);
    auto fields = model::schema::fields(*store, families->front().id, false);
    std::string cover;
    for (const auto& field : *fields) {
      if (field.role == "mainImage") cover = field.id;
    }
    auto live = model::lists::live_cards(*store);
    model::lines::LineState change;
    std::mt19937 bytes(7);
    for (int i = 0; i < image_count; ++i) {
      std::string large(60'000, '\0');
      for (char& c : large) c = static_cast<char>(bytes());
      const std::string name = images::name_of(large);
      std::ofstream(images / (name + ".jpg"), std::ios::binary) << large;
      std::ofstream(images / (name + "-256.jpg"), std::ios::binary) << large.substr(0, 8'000);
      const std::string card(*store->uuid(live->at(i).first));
      change.put("values", card + "." + cover,
                 json::object({{"cardId", card},
                               {"fieldId", cover},
                               {"value", name},
                               {"updatedAt", "2026-05-01T10:00:00.000Z"},
                               {"updatedBy", "mac-1"}}));
    }
    if (!store->write(change, "2026-05-01T10:00:00.000Z", "mac-1")) std::abort();
  }
  ~Collection() { fs::remove_all(root); }
};

const Collection& collection() {
  static const Collection made;
  return made;
}

site::files::Site written_site(std::uint64_t* bytes = nullptr) {
  const Collection& c = collection();
  auto store = store::CollectionStore::open_reading(c.base.string());
  const images::folder::ImageFolder folder(c.images, nullptr);
  auto texts = site::files::texts(fs::path(QUILLEX_SOURCE_DIR) / "shared" / "strings", "en");
  auto site = site::write(*store, folder, site::settings::choices(site::settings::default_settings("en")),
                          {"Demo", {}, {}, {}}, *texts, "2026-05-01");
  if (!site) std::abort();
  if (bytes) {
    for (const auto& file : site->first.files) *bytes += file.bytes.size();
  }
  return std::move(site->first);
}

void BM_WriteSite(benchmark::State& state) {
  const fs::path out = collection().root / "site";
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    fs::remove_all(out);
    const site::files::Site site = written_site(&bytes);
    if (!site::files::place(site, out)) state.SkipWithError("the site was not placed");
    state.counters["files"] = static_cast<double>(site.files.size());
    state.counters["images"] = static_cast<double>(site.images.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  fs::remove_all(out);
}
BENCHMARK(BM_WriteSite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same site built in memory only: the content read and the files, nothing written.
void BM_BuildSite(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(written_site());
}
BENCHMARK(BM_BuildSite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The floor: the same file bytes written with plain writes, the same images copied.
void BM_WriteSiteFloor(benchmark::State& state) {
  const site::files::Site site = written_site();
  const fs::path out = collection().root / "floor";
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    fs::remove_all(out);
    for (const auto& file : site.files) {
      const fs::path path = out / file.path;
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << file.bytes;
      bytes += file.bytes.size();
    }
    for (const auto& image : site.images) {
      const fs::path path = out / image.path;
      fs::create_directories(path.parent_path());
      fs::copy_file(image.source, path);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  fs::remove_all(out);
}
BENCHMARK(BM_WriteSiteFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
