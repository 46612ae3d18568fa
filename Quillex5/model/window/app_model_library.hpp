#pragma once

// What a collection window needs of the application's library of collections: where the collections live,
// the device id that marks every change, the drafts base that keeps unwritten changes across a quit, the
// list of collections, and the cloud sync object to tell of changes and to ask for the account's images.
// The library implements it; a window model holds it shared and calls it on the main thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "QuillexCore/store/collection_store.hpp"
#include "QuillexCore/store/image_folder.hpp"
#include "model/appearance.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {

class Illustrations;

// What a window asks of the account's images, into the collection's image folder. Without an account object
// nothing can be had: every answer is none, told at once.
class CloudImages {
 public:
  virtual ~CloudImages() = default;
  // What can be had of an image an undo needs, told on the main queue; none when the account cannot be
  // reached.
  virtual void bring_back(const std::string& name, const std::string& collection,
                          std::function<void(std::optional<bridge::BroughtBack>)> done) {
    (void)name;
    (void)collection;
    done(std::nullopt);
  }
  // The large size of an image a view shows from its thumbnail meanwhile: fetched once in the background.
  virtual void start_fetching_large(const std::string& name, const std::string& collection) {
    (void)name;
    (void)collection;
  }
  // Where the large size is once fetched, told on the main queue; none when it cannot come.
  virtual void large_image(const std::string& name, const std::string& collection,
                           std::function<void(std::optional<std::string>)> done) {
    (void)name;
    (void)collection;
    done(std::nullopt);
  }
  // Every large size the collection cites and this device lacks, before an export or a publication;
  // `progress` (here, cited) is told on the main queue, `stop` asked on another thread between groups of
  // images.
  virtual void fetch_all_large(const std::string& collection,
                               std::function<void(std::int64_t, std::int64_t)> progress,
                               std::function<bool()> stop, std::function<void()> done) {
    (void)collection;
    (void)progress;
    (void)stop;
    done();
  }
};

class AppLibrary {
 public:
  // One collection of the library's list, as a window shows it.
  struct Entry {
    std::string id;
    std::string name;
    std::int64_t cards = 0;
    std::optional<std::string> trashed_at;
    // The appearance its line holds: no illustration is the generic one.
    std::optional<std::string> illustration;
    model::appearance::IllustrationFrame frame = model::appearance::IllustrationFrame::Thumbnail;
    bool operator==(const Entry&) const = default;
  };

  // A collection model among the application's resources.
  struct ModelEntry {
    std::string id;
    std::string name;
    std::optional<std::vector<std::string>> families;
    std::optional<std::int64_t> samples;
    std::optional<std::string> illustration;

    bool operator==(const ModelEntry&) const = default;
  };

  // The new collection's id, or why it was not made; told on the main queue.
  using Created = std::function<void(std::expected<std::string, std::string>)>;
  // How many cards a creation has made so far; told on the main queue.
  using Made = std::function<void(std::int64_t cards)>;
  // Fills a new base: its store, its image folder, the instant to stamp the lines with and the device id.
  using Filling = std::function<void(core_services::CollectionStore&, core_services::ImageFolder&,
                                     const std::string& at, const std::string& device)>;

  virtual ~AppLibrary() = default;

  virtual const std::string& device_id() const = 0;
  // The application's data folder, which holds each collection's site folder "sites/<id>".
  virtual std::string data_folder() const = 0;
  // The folder that holds each collection's base "<id>.sqlite" and image folder "<id>.images".
  virtual std::string collections_folder() const = 0;
  // The drafts base, or nothing when it could not be opened; then `drafts_refusal` says why (else names
  // the base).
  virtual std::shared_ptr<bridge::FieldDrafts> drafts() const = 0;
  virtual std::string drafts_refusal() const = 0;
  // The store of the list of collections, or nothing when it could not be opened.
  virtual std::shared_ptr<core_services::CollectionStore> meta() const = 0;
  virtual std::optional<Entry> entry(const std::string& collection) const = 0;
  // The currency code prices are shown in: the user's choice, else the default one.
  virtual std::string currency() const = 0;

  // A new base filled in the background, then listed; `done` is told either way.
  virtual void create_collection(const std::string& name, const std::optional<std::string>& illustration,
                                 Filling fill, Created done) = 0;
  virtual void create_demo_collection(std::int64_t cards, Made made, Created done) = 0;
  // The file of a collection model in the interface language, and the folder of the models' sample images;
  // none when missing.
  virtual std::optional<std::string> model_path(const std::string& model) const = 0;
  virtual std::optional<std::string> model_images_path() const = 0;
  // The application's resources folder (the import catalogue, the labels of older editions); none when
  // missing.
  virtual std::optional<std::string> resources() const = 0;
  // Where an import stages its new collection; emptied at each start of the library.
  virtual std::string importing_folder() const = 0;
  // Where the exports under way note their scratch files; what a killed one left is removed at each start
  // of the library and before each export.
  virtual std::string exporting_folder() const = 0;
  // Moves a prepared base and image folder in under a new id and lists them with the given line, then moves
  // the files the import keeps for the user (`other`, none when empty) to `other_place`; the new id, or why
  // not. A base whose WAL still lies beside it is refused before anything moves.
  virtual std::expected<std::string, std::string> adopt(const std::string& base, const std::string& images,
                                                        core_services::JSONObject line,
                                                        const std::string& other,
                                                        const std::string& other_place) = 0;

  // Writes a collection's illustration (none takes it out) and frame on its line, then lists the collections
  // again; why not, when it failed. A collection not listed changes nothing.
  virtual std::expected<void, std::string> set_illustration(const std::optional<std::string>& illustration,
                                                            model::appearance::IllustrationFrame frame,
                                                            const std::string& collection) = 0;
  // The illustration catalogue of the application's resources.
  virtual const Illustrations& illustrations() const = 0;
  // Tells `notice` each time the list of collections changes, as long as the token is kept.
  [[nodiscard]] virtual Observers::Token observe_entries(std::function<void()> notice) const = 0;

  virtual void note_recent(const std::string& collection) = 0;
  virtual void note_card_count(std::int64_t cards, const std::string& collection) = 0;
  // Reads the list of collections again; windows whose collection is no longer listed close it.
  virtual void refresh_collections() = 0;
  // The cloud sync object: a change was written; a window holds an edit open or no longer does.
  virtual void note_change() = 0;
  virtual void note_editing(bool editing, const void* window) = 0;
  // Runs `then` once what has arrived from the account is in the bases (the passes an open edit held back run
  // first), before a write that puts an older state back; at once without an account.
  virtual void take_in_arrived(std::function<void()> then) { then(); }
  // The account's images, as the cloud sync object brings them (none without one).
  virtual CloudImages& cloud_images() = 0;
};

}  // namespace quillex::app
