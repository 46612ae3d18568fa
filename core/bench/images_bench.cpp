// Storing photos in a collection's image folder: 100 photos of 12 megapixels, each reduced to its large size
// and its thumbnail and written safely (fsync, rename, folder flush). The floor reduces the same photos to
// the same two sizes with libvips alone, in a process of its own with libvips' defaults, and writes nothing,
// so the ratio shows what the folder and the codec's checks add to the reduction itself.

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "QuillexCore/services/image_codec.hpp"
#include "QuillexCore/testing/sample_images.hpp"
#include "QuillexCore/testing/vips_floor_process.hpp"
#include "base/images.hpp"

namespace images_bench {
namespace {

namespace fs = std::filesystem;
using quillex::base::images::CollectionImages;

constexpr int photo_count = 100;

const std::vector<std::string>& photos() {
  static const std::vector<std::string> made =
      quillex::core_services::testing::photo_jpegs(photo_count, 4000, 3000);
  return made;
}

void BM_StorePhotos(benchmark::State& state) {
  const auto& all = photos();
  auto codec = std::make_shared<quillex::core_services::VipsImageCodec>();
  std::random_device random;
  const fs::path root = fs::temp_directory_path() / ("quillex-bench-images-" + std::to_string(random()));
  int round = 0;
  for (auto _ : state) {
    auto images = CollectionImages::open((root / std::to_string(round++)).string(), codec);
    for (const std::string& photo : all) {
      auto name = images.add(photo);
      if (!name || !*name) state.SkipWithError("a photo was not stored");
      benchmark::DoNotOptimize(name);
    }
  }
  state.SetItemsProcessed(state.iterations() * photo_count);
  fs::remove_all(root);
}
BENCHMARK(BM_StorePhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// libvips alone in a process of its own, with its defaults, timed from its start signal to its last image.
template <class Started>
void run_floor(benchmark::State& state, Started started) {
  for (auto _ : state) {
    quillex::bench::VipsFloorProcess floor = started();
    if (!floor.ready()) {
      state.SkipWithError("libvips did not start");
      break;
    }
    const std::optional<double> seconds = floor.timed();
    if (!seconds) {
      state.SkipWithError("libvips read nothing");
      break;
    }
    state.SetIterationTime(*seconds);
  }
}

// Each photo reduced to both sizes in turn, each reduction on libvips' own pool of workers, in memory.
void BM_StorePhotosFloor(benchmark::State& state) {
  const auto& all = photos();
  run_floor(state, [&] { return quillex::bench::VipsFloorProcess(all, 1, false); });
  state.SetItemsProcessed(state.iterations() * photo_count);
}
BENCHMARK(BM_StorePhotosFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// 2,000 covers of 240 by 320 pixels, as a store of a cataloguing program holds them, each reduced to both
// sizes as an import prepares them: by the codec, and for comparison by the same libvips calls alone, in both
// on as many threads as the process has processors.
const std::vector<std::string>& covers() {
  static const std::vector<std::string> made =
      quillex::core_services::testing::photo_jpegs(2000, 240, 320, 85);
  return made;
}

// `each` for every cover, taken in turn by as many threads as there are processors; false when one failed.
bool on_every_processor(const std::vector<std::string>& all,
                        const std::function<bool(const std::string&)>& each) {
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < quillex::bench::processors(); ++t)
    threads.emplace_back([&] {
      for (std::size_t at = next++; at < all.size(); at = next++)
        if (!each(all[at])) failed = true;
    });
  for (std::thread& thread : threads) thread.join();
  return !failed;
}

void BM_PrepareCovers(benchmark::State& state) {
  const auto& all = covers();
  quillex::core_services::VipsImageCodec codec;
  for (auto _ : state) {
    const bool made = on_every_processor(all, [&](const std::string& cover) {
      auto large = codec.reduced(cover, 2048, 0.85);
      return large && codec.reduced(*large, 256, 0.75);
    });
    if (!made) state.SkipWithError("a cover was not reduced");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_PrepareCovers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A comparison, not a floor: libvips alone takes about ten times the codec's short road for such covers. The
// covers on as many threads as the process has processors, each reduction on one worker of libvips.
void BM_PrepareCoversByLibvips(benchmark::State& state) {
  const auto& all = covers();
  run_floor(state, [&] { return quillex::bench::VipsFloorProcess(all, quillex::bench::processors(), true); });
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_PrepareCoversByLibvips)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace images_bench
