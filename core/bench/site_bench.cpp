// Writing the site of a collection of 10,000 cards, 1,000 of them with a cover: the content read, the site
// built in memory and placed into a folder (each file written safely, each image linked to its source).
// The floor writes the same files' bytes with plain writes and copies the same image files, so the ratio
// shows what reading the base, building the files and writing them safely add to moving the bytes.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "site/files.hpp"
#include "site_collection.hpp"

namespace site_bench {
namespace {

namespace fs = std::filesystem;
using namespace quillex;

using bench::collection;
using bench::Collection;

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
}  // namespace site_bench
