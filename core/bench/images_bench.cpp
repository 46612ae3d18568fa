// Storing photos in a collection's image folder: 100 photos of 12 megapixels, each reduced to its large size
// and its thumbnail and written safely (fsync, rename, folder flush). The floor reduces the same photos to
// the same two sizes with libvips alone and writes nothing, so the ratio shows what the folder and the
// codec's checks add to the reduction itself.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <vips/vips.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "QuillexCore/services/image_codec.hpp"
#include "QuillexCore/testing/sample_images.hpp"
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

// vips_thumbnail_buffer for each size, as vipsthumbnail makes them, encoded in memory.
std::string thumbnail_floor(const std::string& data, int side, int quality) {
  VipsImage* image = nullptr;
  void* buffer = nullptr;
  std::size_t length = 0;
  if (vips_thumbnail_buffer(const_cast<char*>(data.data()), data.size(), &image, side, "height", side, "size",
                            VIPS_SIZE_DOWN, nullptr) != 0 ||
      vips_jpegsave_buffer(image, &buffer, &length, "Q", quality, "strip", TRUE, nullptr) != 0) {
    if (image != nullptr) g_object_unref(image);
    return {};
  }
  g_object_unref(image);
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

void BM_StorePhotosFloor(benchmark::State& state) {
  const auto& all = photos();
  quillex::core_services::start_vips();
  for (auto _ : state) {
    for (const std::string& photo : all) {
      std::string large = thumbnail_floor(photo, 2048, 85);
      std::string thumbnail = thumbnail_floor(large, 256, 75);
      if (large.empty() || thumbnail.empty()) state.SkipWithError("libvips read nothing");
      benchmark::DoNotOptimize(thumbnail);
    }
  }
  state.SetItemsProcessed(state.iterations() * photo_count);
}
BENCHMARK(BM_StorePhotosFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 2,000 covers of 240 by 320 pixels, as a store of a cataloguing program holds them, each reduced to both sizes
// sizes as an import prepares them: by the codec, and for the floor by the same libvips calls alone, in both
// on as many threads as the process has processors.
const std::vector<std::string>& covers() {
  static const std::vector<std::string> made =
      quillex::core_services::testing::photo_jpegs(2000, 240, 320, 85);
  return made;
}

int processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// `each` for every cover, taken in turn by as many threads as there are processors; false when one failed.
bool on_every_processor(const std::vector<std::string>& all,
                        const std::function<bool(const std::string&)>& each) {
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < processors(); ++t)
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

void BM_PrepareCoversFloor(benchmark::State& state) {
  const auto& all = covers();
  quillex::core_services::start_vips();
  for (auto _ : state) {
    const bool made = on_every_processor(all, [](const std::string& cover) {
      return !thumbnail_floor(thumbnail_floor(cover, 2048, 85), 256, 75).empty();
    });
    if (!made) state.SkipWithError("libvips read nothing");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_PrepareCoversFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace images_bench
