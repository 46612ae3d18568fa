#pragma once

// The one application-wide object that owns the collections on disk: the data folder with its meta base (the
// list of collections) and drafts base, this device's id, the collection models the application carries, the
// windows that show collections, the trash of collections and the recent collections. Main thread only;
// background work (counting cards, emptying discarded image folders, making thumbnails) reaches it back
// through the main queue.
//
//   Library library(setup);                  // start-up: lists, recovers drafts, erases what is due
//   library.create_collection("Books", std::nullopt, Library::fill_from_model(file, true, images),
//                             [&](auto id) { if (id) library.open_collection(*id, window, false); });
//
// Data folder: "meta.sqlite", "drafts.sqlite", "collections/<id>.sqlite" and "<id>.images/",
// "collections/.discarded/", "importing/", "sites/<id>/" and ".lock". Every collection id that reaches a
// path is a lower-case UUID first: an id read from the meta base or the account that is not one never
// touches a file.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/illustrations/illustrations.hpp"
#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/window/app_model_library.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/services/pass_records.hpp"
#include "QuillexCore/store/collection_store.hpp"
#include "QuillexCore/store/image_folder.hpp"
#include "model/appearance.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {

class BlogNews;

using IllustrationFrame = model::appearance::IllustrationFrame;

// Whether the text is a collection id: a UUID in lower case, 36 characters with hyphens.
bool is_collection_id(std::string_view text);

// The data folder: the "dataRoot" preference taken as it is when it holds a text, else "Quillex5" in the
// user's data folder ($XDG_DATA_HOME, else ~/.local/share).
std::string data_folder_of(const core_services::Preferences& defaults);

// What the library needs of a collection window's model; the window side implements it.
class LibraryWindow {
 public:
  virtual ~LibraryWindow() = default;
  // The collection the window shows, if any.
  virtual std::optional<std::string> open_collection_id() const = 0;
  // Closes the collection shown and sets the sidebar selection to none.
  virtual void close_collection() = 0;
  // Sets the sidebar selection to the whole collection; the window opens it in place of its own.
  virtual void select_collection(const std::string& id) = 0;
  virtual void bring_to_front() = 0;
  // Whether a change is kept neither in its base nor in the drafts base.
  virtual bool holds_unkept_changes() const = 0;
  // Whether changes still wait to be written, kept in the drafts base or not.
  virtual bool holds_unwritten_changes() const = 0;
  // Drops the unwritten changes of that collection with their drafts.
  virtual void forget_unsaved(const std::string& collection) = 0;
  // The window's own store on its collection, when open.
  virtual core_services::CollectionStore* store() = 0;
  virtual void reread_family() = 0;
  virtual void reopen_store() = 0;
  // Images arrived: the views read their images again.
  virtual void images_arrived() = 0;
  virtual void mark_fresh(const std::set<std::string>& cards) = 0;
};

// What the library tells the account's sync driver, which also brings the account's images to the windows.
class LibraryCloud : public CloudImages {
 public:
  // A local change exists: plan a pass.
  virtual void note_change() = 0;
  // The editor `key` opened (true) or closed its card edit: an open edit holds passes back.
  virtual void note_editing(bool, const void*) {}
};

// What the library needs of the application's one site publication, which is made above it: letting the
// application quit stops the publication under way.
class LibraryPublication {
 public:
  virtual ~LibraryPublication() = default;
  virtual bool running() const = 0;
  // Asks the publication under way to stop: the core ends it as cancelled.
  virtual void stop() = 0;
};

class Library {
 public:
  struct CollectionEntry {
    std::string id;
    std::string name;
    // Cards out of the card trash; none until counted.
    std::optional<std::int64_t> cards;
    std::optional<std::string> illustration;
    IllustrationFrame frame = IllustrationFrame::Thumbnail;
    // Present exactly for the collections in the trash.
    std::optional<std::string> trashed_at;

    bool operator==(const CollectionEntry&) const = default;
  };

  using ModelEntry = AppLibrary::ModelEntry;

  // The drafts base did not open: the window refuses to keep a draft.
  struct DraftsRefused {
    std::string description;
  };

  using Filling = AppLibrary::Filling;

  struct Setup {
    std::string data_folder;
    // The application's resources: "models/" (French) and "models/<language>/" with "index.json" and the
    // model files, "models/images/" with the model images.
    std::string resources;
    std::shared_ptr<core_services::Preferences> defaults;
    Scheduling scheduling;
    std::shared_ptr<LibraryCloud> cloud;
    // Whether this process holds the data folder's lock: only then are drafts recovered and the files of
    // deleted collections erased at launch.
    bool holds_lock = false;
    // Whether the clean-up and the erasing of what the trashes keep past their delay wait for the main
    // queue's next turn: the application's first window starts reading its collection meanwhile.
    bool clean_up_later = false;
  };

  // The keyring's service of the collections' site secrets, each under the account "site.<id>".
  static constexpr const char* site_secret_service = "com.lanternwick.quillex5.site";
  static constexpr std::string_view recent_key = "recentCollections";
  static constexpr std::size_t recent_most = 20;
  static constexpr std::int64_t trash_look_interval_ms = 3'600'000;

  // Start-up, in order: clears "importing", loads the device id and the models index, makes "collections",
  // empties the discarded images in the background, opens the meta base, reads the list, recovers drafts,
  // cleans up, and erases the trashed fields and collections past their delay (these last two on the main
  // queue's next turn with `clean_up_later`). Never fails: a meta base that does not open leaves its reason
  // in `status`.
  explicit Library(Setup setup);
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  Observed<std::vector<CollectionEntry>> collections;
  Observed<std::vector<CollectionEntry>> trashed_collections;
  Observed<std::vector<ModelEntry>> models;
  Observed<std::string> status;

  const std::string& device_id() const { return device_id_; }
  const std::string& data_folder() const { return setup_.data_folder; }
  const std::shared_ptr<core_services::Preferences>& defaults() const { return setup_.defaults; }
  const Scheduling& scheduling() const { return setup_.scheduling; }
  // The account object, told of every local change; made after the library, whose device id it needs.
  void set_cloud(std::shared_ptr<LibraryCloud> cloud) { setup_.cloud = std::move(cloud); }
  // The application's one news feed, which every window's news button reads; none until the application
  // sets it (the windows then have no news button).
  void set_news(std::shared_ptr<BlogNews> news) { news_ = std::move(news); }
  const std::shared_ptr<BlogNews>& news() const { return news_; }
  const std::shared_ptr<LibraryCloud>& cloud() const { return setup_.cloud; }
  // What the windows tell the account object: a change written, a card edit opened or closed.
  void note_change() {
    if (setup_.cloud) setup_.cloud->note_change();
  }
  void note_editing(bool editing, const void* key) {
    if (setup_.cloud) setup_.cloud->note_editing(editing, key);
  }
  // The account's images, as the account object brings them; none without one.
  CloudImages& cloud_images() const;
  core_services::CollectionStore* meta() { return meta_ ? &*meta_ : nullptr; }
  // The drafts base, or why it is not open.
  std::expected<std::shared_ptr<bridge::FieldDrafts>, DraftsRefused> drafts() const;
  std::string collection_path(const std::string& id) const;
  std::string images_path(const std::string& id) const;

  // Reads the list of collections again and starts a new card count.
  void refresh_collections();
  // Counts the cards of every listed collection in the background; the last count started alone writes.
  void count_cards();

  // The trash: on activation, erasures past their delay at most once an hour each.
  void check_trashes();
  void erase_old_trashed_fields(std::int64_t delay_seconds);
  void erase_old_trashed_collections(std::int64_t delay_seconds);
  // Closes the windows of the collection, then removes its base, images, site folder and site secret.
  void erase_files(const std::string& id);

  // Creating and adopting. Errors are the failing part's description.
  using Created = AppLibrary::Created;
  using Made = AppLibrary::Made;
  // A new base filled in the background, then its line in the meta base. A failed filling leaves the base
  // on disk unlisted.
  void create_collection(const std::string& name, const std::optional<std::string>& illustration,
                         Filling fill, Created done);
  // The model's lines, and with samples the sample images it names; nothing without a model file.
  static Filling fill_from_model(std::optional<std::string> model_file, bool with_samples,
                                 std::optional<std::string> model_images);
  void create_demo_collection(std::uint64_t cards, Made made, Created done);
  // Moves a prepared base and image folder in under a new id and lists them with the given line; a base whose
  // WAL still lies beside it is refused before anything moves.
  std::expected<std::string, std::string> adopt(const std::string& base, const std::string& images,
                                                core_services::JSONObject line);
  // The model file of a model id in the interface language; none when missing.
  std::optional<std::string> model_path(const std::string& model) const;
  // The model images folder; none when missing.
  std::optional<std::string> model_images_path() const;
  // The resources folder; none when missing.
  std::optional<std::string> resources() const;
  // A file or folder of the resources, by its name there.
  std::string resource(std::string_view name) const;
  // The illustration catalogue of the resources, in the interface language.
  const Illustrations& illustrations() const { return illustrations_; }
  std::string importing_folder() const { return place("importing"); }

  // Renaming, illustrating and following the passes.
  std::expected<void, std::string> rename_collection(const std::string& id, const std::string& name);
  std::expected<void, std::string> set_illustration(const std::optional<std::string>& illustration,
                                                    IllustrationFrame frame, const std::string& id);
  void note_card_count(std::int64_t count, const std::string& id);
  void apply_sync_report(const core_services::PassReport& report);
  // The windows showing these collections open their stores again and read what changed in the bases.
  void reopen_windows(const std::vector<std::string>& ids);
  void note_cards_arrived(const std::string& id);
  std::string collection_name(const std::string& id) const;
  // Milliseconds since 1970 of the later change of the base file and its log; none when neither exists.
  std::optional<std::int64_t> last_change(const std::string& id) const;

  // Windows and recent collections.
  std::function<void(const std::string&)> open_window;
  void register_window(const std::shared_ptr<LibraryWindow>& window);
  std::shared_ptr<LibraryWindow> model_showing(const std::string& id) const;
  void open_collection(const std::string& id, const std::shared_ptr<LibraryWindow>& from, bool new_window);
  std::vector<CollectionEntry> collections_to_open() const;
  std::optional<std::string> first_collection() const;
  bool has_unwritten_changes() const;
  // A window closed while changes of its own wait to be written: its model is kept, and goes on writing
  // them, until none waits; quitting still asks about those kept nowhere else.
  void keep_while_writing(std::shared_ptr<LibraryWindow> window, std::shared_ptr<const void> model);
  void note_recent(const std::string& id);
  std::vector<std::string> recent() const;
  // When the "measure" preference is true, runs the measurement with the first window shown, once per
  // launch, on the main queue.
  using Measurement = std::function<void(const std::shared_ptr<LibraryWindow>&)>;
  void start_measurement(const std::shared_ptr<LibraryWindow>& window, Measurement run);

  // The application's one publication of a site, installed by whoever makes the library; none before.
  void set_publication(std::shared_ptr<LibraryPublication> publication) {
    publication_ = std::move(publication);
  }
  const std::shared_ptr<LibraryPublication>& publication() const { return publication_; }
  // Asks the publication under way, if any, to stop.
  void stop_publication();

  std::optional<std::int64_t> last_field_trash_check() const { return last_field_trash_check_; }
  std::optional<std::int64_t> last_collection_trash_check() const { return last_collection_trash_check_; }
  std::int64_t demo_asked() const { return demo_asked_; }
  // The demo collection asked for is being made: no later window makes another.
  void forget_demo_request() { demo_asked_ = 0; }

 private:
  // A filling that tells how many cards it has made so far.
  using CountedFilling =
      std::function<void(core_services::CollectionStore&, core_services::ImageFolder&, const std::string& at,
                         const std::string& device, const Progress<std::int64_t>& made)>;
  void create_collection(const std::string& name, const std::optional<std::string>& illustration,
                         CountedFilling fill, Made made, Created done);
  std::string place(std::string_view name) const;
  std::string load_device_id();
  void load_models();
  void recover_drafts();
  void clean_up_at_launch();
  // The launch's last steps: the clean-up when the list was read, then the trashes past their delay.
  void finish_launch(bool listed);
  void erase_trashed_fields_of(const CollectionEntry& entry, const std::string& before,
                               const std::string& at);
  std::expected<void, std::string> patch_line(const std::string& id,
                                              const std::function<void(core_services::JSONObject&)>& change);
  void changed_meta();
  std::vector<std::shared_ptr<LibraryWindow>> live_windows() const;

  Setup setup_;
  Illustrations illustrations_;
  std::shared_ptr<BlogNews> news_;
  std::string device_id_;
  std::int64_t demo_asked_ = 0;
  bool measuring_ = false;
  std::optional<core_services::CollectionStore> meta_;
  std::shared_ptr<LibraryPublication> publication_;
  std::shared_ptr<bridge::FieldDrafts> drafts_;
  std::optional<std::string> drafts_refused_;
  std::optional<std::int64_t> last_field_trash_check_;
  std::optional<std::int64_t> last_collection_trash_check_;
  std::vector<std::weak_ptr<LibraryWindow>> windows_;
  struct ClosedWindow {
    std::shared_ptr<LibraryWindow> window;
    std::shared_ptr<const void> model;
  };
  // Let go once their changes are written; looked at whenever the windows are.
  mutable std::vector<ClosedWindow> closed_writing_;
  // The count whose result may still be written: a new count cancels the one before.
  Delayed counting_;
  // Results handed back after the library has gone are dropped.
  Lifetime lifetime_;
};

}  // namespace quillex::app
