// Storing photos in a collection's image folder: 100 photos of 12 megapixels, each reduced to its large size
// and its thumbnail and written safely (fsync, rename, folder flush). The floor reduces the same photos to
// the same two sizes with libvips alone and writes nothing, so the ratio shows what the folder and the
// codec's checks add to the reduction itself.

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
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

}  // namespace
}  // namespace images_bench
