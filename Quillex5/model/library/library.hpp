#pragma once

// The one application-wide object that owns the collections on disk: the data folder with its drafts base and
// this device's id, and a front over the parts it owns, each with its own state and operations: the list of
// collections (`list()`), the trash (`trash()`), the windows that show collections and the recent collections
// (`windows()`), the resources the application carries (`resources()`), and the objects made above the
// library and installed in it (`services()`: the account object, the news feed, the site publication). Views
// read and follow the lists of collections here; the front's own operations are those that span parts: the
// launch, and following what the sync passes report. Main thread only; background work (counting cards,
// emptying discarded image folders, making thumbnails) reaches it back through the main queue.
//
//   Library library(setup);                  // start-up: lists, recovers drafts, erases what is due
//   library.list().create("Books", std::nullopt, Library::fill_from_model(file, true, images),
//                         [&](auto id) { if (id) library.windows().open_collection(*id, window, false); });
//   auto token = library.collections.observe([&] { ... library.collections() ... });
//
// Data folder: "meta.sqlite", "drafts.sqlite", "collections/<id>.sqlite" and "<id>.images/",
// "collections/.discarded/", "importing/", "sites/<id>/" and ".lock". Every collection id that reaches a
// path is a lower-case UUID first: an id read from the meta base or the account that is not one never
// touches a file.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/library/collection_list.hpp"
#include "Quillex5/model/library/library_resources.hpp"
#include "Quillex5/model/library/library_services.hpp"
#include "Quillex5/model/library/library_trash.hpp"
#include "Quillex5/model/library/library_windows.hpp"
#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/window/app_model_library.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/services/pass_records.hpp"
#include "QuillexCore/store/collection_store.hpp"
#include "QuillexCore/store/image_folder.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {

// Whether the text is a collection id: a UUID in lower case, 36 characters with hyphens.
bool is_collection_id(std::string_view text);

// The data folder: the "dataRoot" preference taken as it is when it holds a text, else "Quillex5" in the
// user's data folder ($XDG_DATA_HOME, else ~/.local/share).
std::string data_folder_of(const core_services::Preferences& defaults);

class Library {
 public:
  using CollectionEntry = app::CollectionEntry;
  using ModelEntry = AppLibrary::ModelEntry;
  using Filling = AppLibrary::Filling;

  // The drafts base did not open: the window refuses to keep a draft.
  struct DraftsRefused {
    // Why, in the interface's language.
    std::string description;
  };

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

  // Start-up, in order: loads the device id and the models index, makes "collections", finishes the
  // adoptions a kill cut short and clears "importing" but what they still need (both only with the lock),
  // empties the discarded images in the background, opens the meta base, reads the list, recovers drafts,
  // cleans up, and erases the trashed fields and collections past their delay (these last two on the main
  // queue's next turn with `clean_up_later`). Never fails: a meta base that does not open leaves its reason
  // in `status`.
  explicit Library(Setup setup);
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The lists of collections, in use and in the trash, and why there is none (empty while there is one), as
  // the list part holds them; views read and follow them here.
  const Observed<std::vector<CollectionEntry>>& collections;
  const Observed<std::vector<CollectionEntry>>& trashed_collections;
  const Observed<std::string>& status;

  const std::string& device_id() const { return device_id_; }
  const std::string& data_folder() const { return setup_.data_folder; }
  const std::shared_ptr<core_services::Preferences>& defaults() const { return setup_.defaults; }
  const Scheduling& scheduling() const { return setup_.scheduling; }
  std::string collection_path(const std::string& id) const;
  std::string images_path(const std::string& id) const;
  // Where an import stages its new collection; emptied at each start by the process holding the lock.
  std::string importing_folder() const { return place("importing"); }
  // Where the exports under way note their scratch files (`export_scratch`).
  std::string exporting_folder() const { return place("exporting"); }
  // The drafts base, or why it is not open.
  std::expected<std::shared_ptr<bridge::FieldDrafts>, DraftsRefused> drafts() const;

  // The parts.
  CollectionList& list() { return list_; }
  const CollectionList& list() const { return list_; }
  LibraryTrash& trash() { return trash_; }
  const LibraryTrash& trash() const { return trash_; }
  LibraryWindows& windows() { return windows_; }
  const LibraryWindows& windows() const { return windows_; }
  const LibraryResources& resources() const { return resources_; }
  LibraryServices& services() { return services_; }
  const LibraryServices& services() const { return services_; }

  // The model's lines, and with samples the sample images it names; nothing without a model file.
  static Filling fill_from_model(std::optional<std::string> model_file, bool with_samples,
                                 std::optional<std::string> model_images);

  // The listed collection's name; the id itself for a collection not listed.
  std::string collection_name(const std::string& id) const;
  // The names the meta base's lines give the collections, by id: ahead of `collections` while a pass merges
  // the account's list; none without a meta base or when it cannot be read.
  std::map<std::string, std::string> collection_names();
  // Milliseconds since 1970 of the later change of the base file and its log; none when neither exists.
  std::optional<std::int64_t> last_change(const std::string& id) const;

  // Following the sync passes: a pass's report erases the collections deleted elsewhere, reads the list
  // again and reaches the windows of what changed; cards arrived in a collection not listed yet list it as
  // the most recent.
  void apply_sync_report(const core_services::PassReport& report);
  void note_cards_arrived(const std::string& id);
  // The windows part's, as the passes reach it.
  void reopen_windows(const std::vector<std::string>& ids) { windows_.reopen_windows(ids); }
  std::shared_ptr<LibraryWindow> model_showing(const std::string& id) const {
    return windows_.model_showing(id);
  }

 private:
  std::string place(std::string_view name) const;
  std::string load_device_id();
  void recover_drafts();
  // `unfinished`: the adoptions a kill cut short whose files could not move in yet, left as they lie.
  void clean_up_at_launch(const std::set<std::string>& unfinished);
  // The launch's last steps: the clean-up when the list was read, then the trashes past their delay.
  void finish_launch(bool listed, const std::set<std::string>& unfinished);

  Setup setup_;
  std::string device_id_;
  std::shared_ptr<bridge::FieldDrafts> drafts_;
  std::optional<std::string> drafts_refused_;
  LibraryResources resources_;
  LibraryServices services_;
  LibraryWindows windows_;
  CollectionList list_;
  LibraryTrash trash_;
  // Results handed back after the library has gone are dropped.
  Lifetime lifetime_;
};

}  // namespace quillex::app
