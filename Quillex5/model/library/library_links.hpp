#pragma once

// The two links between the application's library and its collection windows: a window model reaches the
// library through `LibraryLink`, and the library reaches a window model through `WindowLink`. Main thread
// only.
//
//   auto library = std::make_shared<Library>(setup);
//   auto model = AppModel::make(std::make_shared<LibraryLink>(library, settings), scheduling);
//   auto window = std::make_shared<WindowLink>(model);
//   library->windows().register_window(window);   // held weakly: keep `window` as long as the window lives

#include <memory>

#include "Quillex5/model/illustrations/illustrations.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/app_model_library.hpp"
#include "QuillexCore/platform/app_settings.hpp"

namespace quillex::app {

class LibraryLink final : public AppLibrary {
 public:
  LibraryLink(std::shared_ptr<Library> library, std::shared_ptr<core_services::AppSettings> settings)
      : library_(std::move(library)), settings_(std::move(settings)) {}

  const std::string& device_id() const override { return library_->device_id(); }
  std::string data_folder() const override { return library_->data_folder(); }
  std::string collections_folder() const override;
  std::shared_ptr<bridge::FieldDrafts> drafts() const override;
  std::string drafts_refusal() const override;
  // Shares the library's own store: it lives as long as the library.
  std::shared_ptr<core_services::CollectionStore> meta() const override;
  // Listed collections first, then those in the trash.
  std::optional<Entry> entry(const std::string& collection) const override;
  std::string currency() const override { return settings_->currency(); }

  void create_collection(const std::string& name, const std::optional<std::string>& illustration,
                         Filling fill, Created done) override {
    library_->list().create(name, illustration, std::move(fill), std::move(done));
  }
  void create_demo_collection(std::int64_t cards, Made made, Created done) override {
    library_->list().create_demo(static_cast<std::uint64_t>(cards), std::move(made), std::move(done));
  }
  std::optional<std::string> model_path(const std::string& model) const override {
    return library_->resources().model_path(model);
  }
  std::optional<std::string> model_images_path() const override {
    return library_->resources().model_images_path();
  }
  std::optional<std::string> resources() const override { return library_->resources().folder(); }
  std::string importing_folder() const override { return library_->importing_folder(); }
  std::string exporting_folder() const override { return library_->exporting_folder(); }
  std::expected<std::string, std::string> adopt(const std::string& base, const std::string& images,
                                                core_services::JSONObject line, const std::string& other,
                                                const std::string& other_place) override {
    return library_->list().adopt({base, images, other, other_place}, std::move(line));
  }

  std::expected<void, std::string> set_illustration(const std::optional<std::string>& illustration,
                                                    IllustrationFrame frame,
                                                    const std::string& collection) override {
    return library_->list().set_illustration(illustration, frame, collection);
  }
  const Illustrations& illustrations() const override { return library_->resources().illustrations(); }
  Observers::Token observe_entries(std::function<void()> notice) const override {
    return library_->collections.observe(std::move(notice));
  }

  void note_recent(const std::string& collection) override { library_->windows().note_recent(collection); }
  void note_card_count(std::int64_t cards, const std::string& collection) override {
    library_->list().note_card_count(cards, collection);
  }
  void refresh_collections() override { library_->list().refresh(); }
  void note_change() override { library_->services().note_change(); }
  void note_editing(bool editing, const void* key) override {
    library_->services().note_editing(editing, key);
  }
  void take_in_arrived(std::function<void()> then) override {
    library_->services().take_in_arrived(std::move(then));
  }
  CloudImages& cloud_images() override { return library_->services().images(); }

 private:
  std::shared_ptr<Library> library_;
  std::shared_ptr<core_services::AppSettings> settings_;
};

class WindowLink final : public LibraryWindow {
 public:
  explicit WindowLink(std::weak_ptr<AppModel> model) : model_(std::move(model)) {}

  std::optional<std::string> open_collection_id() const override;
  void close_collection() override;
  void select_collection(const std::string& id) override;
  void bring_to_front() override;
  bool holds_unkept_changes() const override;
  bool holds_unwritten_changes() const override;
  void forget_unsaved(const std::string& collection) override;
  core_services::CollectionStore* store() override;
  void reread_family() override;
  void reopen_store() override;
  void images_arrived() override;
  void mark_fresh(const std::set<std::string>& cards) override;

 private:
  std::weak_ptr<AppModel> model_;
};

// What a window shows first: the demo collection asked for on an empty library (asked once per launch), else
// the window's own `collection` when it is listed and no other window shows it, else the first collection no
// window shows; else nothing.
void open_initial_collection(Library& library, const std::shared_ptr<AppModel>& model,
                             const std::optional<std::string>& collection);

}  // namespace quillex::app
