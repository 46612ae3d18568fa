/*
 * Builds a throwaway collection in a randomly named folder under the system's temporary directory.
 * The constructor fills the base with demo cards, finds the cover field by its role, then writes
 * image files and the values that name them. Benchmarks receive only paths, since the store used
 * for building is local to the constructor.
 */
#pragma once

// The demo collection of 10,000 cards with a cover on its first 1,000, and its image folder, made once per
// run and shared by the site and publication benchmarks.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "images/names.hpp"
#include "model/lines.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"
#include "store/lists_queries.hpp"
#include "store/schema_queries.hpp"

namespace quillex::bench {

namespace fs = std::filesystem;

inline constexpr int demo_card_count = 10'000;
inline constexpr int image_count = 1'000;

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
    if (!store || !model::demo::write(*store, demo_card_count, "mac-1", 5, {})) std::abort();
    if (!store->read_numbers()) std::abort();
    auto families = model::schema::families(*store);
    auto fields = model::schema::fields(*store, families->front().id, false);
    std::string cover;
    for (const auto& field : *fields) {
      if (field.role == "mainImage") cover = field.id;
    }
    auto live = model::lists::live_cards(*store);
    model::lines::LineState change;
    // The fixed seed gives the same image bytes on every run, though the folder's name changes.
    std::mt19937 bytes(7);
    for (int i = 0; i < image_count; ++i) {
      // Random bytes, not a decodable picture; with the 8,000-byte file below, 1,000 images take
      // 68 MB on disk.
      std::string large(60'000, '\0');
      for (char& c : large) c = static_cast<char>(bytes());
      const std::string name = images::name_of(large);
      std::ofstream(images / (name + ".jpg"), std::ios::binary) << large;
      std::ofstream(images / (name + "-256.jpg"), std::ios::binary) << large.substr(0, 8'000);
      const std::string card(*store->uuid(live->at(i).first));
      // The key joins card id and field id with a dot; the value holds the image's bare name,
      // without folder or ".jpg".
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

inline const Collection& collection() {
  // Built on the first call, so that caller bears the whole cost; its destructor deletes the
  // folder at normal exit.
  static const Collection made;
  return made;
}

}  // namespace quillex::bench
