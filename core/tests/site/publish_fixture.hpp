/*
 * Gives the publishing tests their common ground: an observer that records progress and answers
 * trust questions with a preset yes or no, a reader that turns a folder into a map of paths to
 * bytes, and a fixture that builds a small collection on disk. A test calls make_collection first,
 * since it fills the card and field ids that retitle needs and saves the site settings. The test
 * then hands request() to a publication and compares the files or steps that come out.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "images/names.hpp"
#include "model/lines.hpp"
#include "publish/records.hpp"
#include "site/settings.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"
#include "store/lists_queries.hpp"
#include "store/schema_queries.hpp"
#include "support/temp_dir.hpp"

namespace quillex::publish::testing {

namespace fs = std::filesystem;

// Remembers what a publication told and answers the trust questions as told.
class Observer : public PublishObserver {
 public:
  // Atomic, so a test can set it while a publication polls is_cancelled from another thread. The
  // plain bool below has no such protection and has to be set before the publication starts.
  std::atomic<bool> cancelled{false};
  bool trusts = false;

  void progress(const PublishProgress& progress) override {
    std::lock_guard held(lock_);
    told_.push_back(progress);
  }
  bool is_cancelled() override { return cancelled; }
  bool trust_certificate(const CertificateQuestion&) override { return trusts; }
  bool trust_host_key(const HostKeyQuestion&) override { return trusts; }

  // Returns a copy made under the lock, so the caller can walk it while progress is still being
  // added.
  std::vector<PublishProgress> told() {
    std::lock_guard held(lock_);
    return told_;
  }
  // The steps in the order first told.
  std::vector<PublishStep> steps() {
    std::vector<PublishStep> steps;
    for (const PublishProgress& progress : told()) {
      // Compares with the last step alone, so only neighbouring repeats merge: A, A, B, A gives A,
      // B, A.
      if (steps.empty() || steps.back() != progress.step) steps.push_back(progress.step);
    }
    return steps;
  }

 private:
  std::mutex lock_;
  std::vector<PublishProgress> told_;
};

// Every regular file under the folder by its relative path, with its bytes.
inline std::map<std::string, std::string> tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The default-constructed iterator marks the end of the stream. Folders have no entry of their
    // own, so an empty one leaves no trace in the map.
    files[fs::relative(entry.path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// The demo collection with a cover on its first cards, its image folder, and a site folder whose settings
// send the site into `destination`.
class PublishTest : public ::testing::Test {
 protected:
  // Must stay the first member, because the paths below are initialised from it in declaration
  // order.
  quillex::testing::TempDir dir;
  fs::path base = dir / "b.quillex";
  fs::path images = dir / "images";
  fs::path site = dir / "site";
  fs::path destination = dir / "www";
  std::vector<std::string> covers;

  // A failed ASSERT_TRUE leaves this function but not the test that called it. with_cover must not
  // exceed the number of live cards, since cards_[i] is not range checked.
  void make_collection(std::uint64_t cards, int with_cover) {
    fs::create_directories(images);
    fs::create_directories(destination);
    auto store = store::CollectionStore::open(base.string(), true);
    ASSERT_TRUE(store && model::demo::write(*store, cards, "mac-1", 5, {}));
    ASSERT_TRUE(store->read_numbers());
    auto families = model::schema::families(*store);
    auto fields = model::schema::fields(*store, families->front().id, false);
    for (const auto& field : *fields) {
      if (field.role == "mainImage") cover_ = field.id;
      if (field.role == "title") title_ = field.id;
    }
    auto live = model::lists::live_cards(*store);
    for (const auto& [number, id] : *live) cards_.emplace_back(*store->uuid(number));
    model::lines::LineState change;
    // The fixed seed gives the same cover bytes on each run, and one generator serves the whole
    // loop, so the covers differ from one another.
    std::mt19937 bytes(7);
    for (int i = 0; i < with_cover; ++i) {
      std::string large(3'000, '\0');
      for (char& c : large) c = static_cast<char>(bytes());
      const std::string name = images::name_of(large);
      std::ofstream(images / (name + ".jpg"), std::ios::binary) << large;
      std::ofstream(images / (name + "-256.jpg"), std::ios::binary) << large.substr(0, 500);
      covers.push_back(name);
      set_value(change, cards_[i], cover_, name);
    }
    // The loop gathers the cover values in one change, which is written here in a single call.
    ASSERT_TRUE(store->write(change, "2026-05-01T10:00:00.000Z", "mac-1"));
    site::settings::SiteSettings settings = site::settings::default_settings("en");
    settings.destination = site::settings::SiteDestination::Folder;
    settings.folder = destination.string();
    ASSERT_TRUE(site::settings::save_site_settings(site.string(), settings));
  }

  // Gives the card at that place another title.
  void retitle(std::size_t card, std::string title) {
    auto store = store::CollectionStore::open(base.string(), true);
    ASSERT_TRUE(store && store->read_numbers());
    model::lines::LineState change;
    set_value(change, cards_[card], title_, std::move(title));
    ASSERT_TRUE(store->write(change, "2026-05-02T10:00:00.000Z", "mac-1"));
  }

  // The date and time are constants, so publishing an unchanged collection twice starts from equal
  // requests. No secret is set here; a test that signs in to a server adds it.
  PublishRequest request() const {
    PublishRequest request;
    request.folder = site.string();
    request.base = base.string();
    request.images = images.string();
    request.collection = {"Books", std::nullopt, std::nullopt, std::nullopt};
    request.strings = std::string(QUILLEX_SOURCE_DIR) + "/shared/strings";
    request.language = "en";
    request.today = "2026-05-03";
    request.now = "2026-05-03T10:00:00.000Z";
    request.generator = "Quillex 5 test";
    return request;
  }

 private:
  static void set_value(model::lines::LineState& change, const std::string& card, const std::string& field,
                        std::string value) {
    // The key joins both ids with a dot, so card c and field f give c.f, and a later value for the
    // same pair goes to the same key.
    change.put("values", card + "." + field,
               json::object({{"cardId", card},
                             {"fieldId", field},
                             {"value", std::move(value)},
                             {"updatedAt", "2026-05-01T10:00:00.000Z"},
                             {"updatedBy", "mac-1"}}));
  }

  std::string cover_, title_;
  std::vector<std::string> cards_;
};

}  // namespace quillex::publish::testing
