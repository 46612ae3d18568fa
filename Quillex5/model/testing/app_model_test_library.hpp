#pragma once

// A library of collections for window models in tests and benchmarks: a data folder with its collections
// folder and a real drafts base; it holds what a window asks of it and counts what it is told. The account's
// images are a part of their own (`images`), which the test fills with what the account holds.

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Quillex5/model/illustrations/illustrations.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model_library.hpp"
#include "Quillex5/model/window/window_work.hpp"

namespace quillex::app::testing {

// The account's images as a test gives them, into the image folders of a data folder's collections.
class TestCloudImages final : public CloudImages {
 public:
  explicit TestCloudImages(std::filesystem::path collections) : collections_(std::move(collections)) {}

  // What the account answers for an image an undo needs: none (unreachable) unless set for its name.
  void bring_back(const std::string& name, const std::string&,
                  std::function<void(std::optional<bridge::BroughtBack>)> done) override {
    const auto found = brought_back.find(name);
    done(found == brought_back.end() ? std::nullopt : found->second);
  }

  // The account's large sizes: those of `account_large` (name, bytes) that the folder lacks come at once, or,
  // while `holding_large`, when `answer_large` is called.
  void start_fetching_large(const std::string& name, const std::string&) override {
    fetch_started.push_back(name);
  }
  void large_image(const std::string& name, const std::string& collection,
                   std::function<void(std::optional<std::string>)> done) override {
    if (holding_large)
      held_large.push_back([this, name, collection, done] { done(bring_large(name, collection)); });
    else
      done(bring_large(name, collection));
  }
  void answer_large() {
    auto held = std::move(held_large);
    held_large.clear();
    for (const auto& answer : held) answer();
  }
  void fetch_all_large(const std::string& collection,
                       std::function<void(std::int64_t, std::int64_t)> progress, std::function<bool()> stop,
                       std::function<void()> done) override {
    fetched_all.push_back(collection);
    std::int64_t here = 0;
    const auto cited = static_cast<std::int64_t>(account_large.size());
    for (const auto& [name, bytes] : account_large) {
      if (stop && stop()) break;
      if (bring_large(name, collection)) ++here;
      if (progress) progress(here, cited);
    }
    done();
  }
  std::optional<std::string> bring_large(const std::string& name, const std::string& collection) const {
    const auto found = account_large.find(name);
    if (found == account_large.end()) return std::nullopt;
    const core_services::ImageFolder folder((collections_ / (collection + ".images")).string());
    const std::string path = folder.path(name, core_services::ImageFolder::Size::large);
    std::ofstream(path, std::ios::binary) << found->second;
    return path;
  }

  std::map<std::string, std::optional<bridge::BroughtBack>> brought_back;
  std::map<std::string, std::string> account_large;
  std::vector<std::string> fetch_started;
  std::vector<std::string> fetched_all;
  bool holding_large = false;
  std::vector<std::function<void()>> held_large;

 private:
  std::filesystem::path collections_;
};

class TestLibrary final : public AppLibrary {
 public:
  explicit TestLibrary(std::filesystem::path folder)
      : images(folder / "collections"), folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_ / "collections");
    drafts_ = bridge::FieldDrafts::open(drafts_path());
  }

  const std::string& device_id() const override { return device_; }
  std::string data_folder() const override { return folder_.string(); }
  std::string collections_folder() const override { return (folder_ / "collections").string(); }
  std::shared_ptr<bridge::FieldDrafts> drafts() const override { return drafts_; }
  std::string drafts_refusal() const override { return drafts_path(); }
  std::string drafts_path() const { return (folder_ / "drafts.sqlite").string(); }
  std::shared_ptr<core_services::CollectionStore> meta() const override { return meta_; }
  std::optional<Entry> entry(const std::string& collection) const override {
    for (const Entry& entry : entries)
      if (entry.id == collection) return entry;
    return std::nullopt;
  }
  std::string currency() const override { return "EUR"; }
  // Written on the entry held, as the library writes it on the collection's line; refused with
  // `appearance_refusal` when it holds a text.
  std::expected<void, std::string> set_illustration(const std::optional<std::string>& illustration,
                                                    model::appearance::IllustrationFrame frame,
                                                    const std::string& collection) override {
    ++appearance_writes;
    if (appearance_refusal) return std::unexpected(*appearance_refusal);
    for (Entry& entry : entries)
      if (entry.id == collection) {
        entry.illustration = illustration;
        entry.frame = frame;
        listed.notify();
      }
    return {};
  }
  // The catalogue of `resources_folder` in English, read at the first asking.
  const Illustrations& illustrations() const override {
    if (!illustrations_) illustrations_.emplace(resources_folder.value_or(""), "en");
    return *illustrations_;
  }
  Observers::Token observe_entries(std::function<void()> notice) const override {
    return listed.observe(std::move(notice));
  }
  // It makes no collection: tests of creation give the window a work of their own.
  void create_collection(const std::string&, const std::optional<std::string>&, Filling,
                         Created done) override {
    done(std::unexpected(std::string("no collections are made here")));
  }
  void create_demo_collection(std::int64_t, Made, Created done) override {
    done(std::unexpected(std::string("no collections are made here")));
  }
  std::optional<std::string> model_path(const std::string&) const override { return std::nullopt; }
  std::optional<std::string> model_images_path() const override { return std::nullopt; }
  std::optional<std::string> resources() const override { return resources_folder; }
  std::string importing_folder() const override { return (folder_ / "importing").string(); }
  std::string exporting_folder() const override { return (folder_ / "exporting").string(); }
  // Listed under a new id, its line kept for the test to read.
  std::expected<std::string, std::string> adopt(const std::string& base, const std::string& images,
                                                core_services::JSONObject line, const std::string& other,
                                                const std::string& other_place) override {
    if (core_services::CollectionStore::not_whole_in_file(base))
      return std::unexpected(phrases::text("collection.notWhole"));
    const std::string id = "adopted-" + std::to_string(adopted.size() + 1);
    std::error_code failed;
    std::filesystem::rename(base, collection_file(id), failed);
    if (!failed) std::filesystem::rename(images, folder_ / "collections" / (id + ".images"), failed);
    if (failed) return std::unexpected(system_phrase(failed));
    if (!other.empty()) std::filesystem::rename(other, other_place, failed);
    const core_services::JSONValue* name = line.find("name");
    entries.push_back({id, name && name->as_string() ? *name->as_string() : "", 0, std::nullopt});
    adopted.emplace_back(id, std::move(line));
    return id;
  }
  std::string collection_file(const std::string& id) const {
    return (folder_ / "collections" / (id + ".sqlite")).string();
  }
  void note_recent(const std::string& collection) override { recent.push_back(collection); }
  void note_card_count(std::int64_t cards, const std::string& collection) override {
    counts[collection] = cards;
  }
  void refresh_collections() override { ++refreshes; }
  void note_change() override { ++changes; }
  void note_editing(bool editing, const void*) override { this->editing = editing; }
  CloudImages& cloud_images() override { return images; }

  void drop_drafts() { drafts_.reset(); }
  void set_meta(std::shared_ptr<core_services::CollectionStore> meta) { meta_ = std::move(meta); }

  std::vector<Entry> entries;
  std::optional<std::string> resources_folder;
  // Told when an entry's appearance is written.
  mutable Observers listed;
  std::int64_t appearance_writes = 0;
  std::optional<std::string> appearance_refusal;
  std::vector<std::pair<std::string, core_services::JSONObject>> adopted;
  std::vector<std::string> recent;
  std::map<std::string, std::int64_t> counts;
  TestCloudImages images;
  int refreshes = 0;
  int changes = 0;
  bool editing = false;

 private:
  std::filesystem::path folder_;
  std::string device_ = "mac-window";
  std::shared_ptr<bridge::FieldDrafts> drafts_;
  std::shared_ptr<core_services::CollectionStore> meta_;
  mutable std::optional<Illustrations> illustrations_;
};

}  // namespace quillex::app::testing
