#pragma once

// A data folder of its own whose one collection "demo" holds the 10,000 cards of the demo collection, listed
// as "Demo"; removed with it. The exchange and publication benchmarks start from it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "Quillex5/model/testing/app_model_test_library.hpp"

namespace quillex::app::bench {

struct DemoLibrary {
  static constexpr std::uint64_t card_count = 10'000;

  explicit DemoLibrary(const std::string& name) {
    std::random_device random;
    root = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(random()));
    library = std::make_shared<testing::TestLibrary>(root);
    base = library->collection_file("demo");
    bridge::CollectionBase::open(base, false);
    core_services::DemoCollection::write(core_services::CollectionStore(base, false), card_count, "bench", 7,
                                         {});
    library->entries.push_back({"demo", "Demo", static_cast<std::int64_t>(card_count), std::nullopt});
  }
  ~DemoLibrary() {
    library.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  DemoLibrary(const DemoLibrary&) = delete;
  DemoLibrary& operator=(const DemoLibrary&) = delete;

  std::filesystem::path root;
  std::shared_ptr<testing::TestLibrary> library;
  std::string base;
};

}  // namespace quillex::app::bench
