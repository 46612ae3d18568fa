/*
 * Brings the library up at launch and then serves its paths, names, drafts and the outcome of sync
 * passes. The constructor settles what killed imports and exports left, reads the list, recovers
 * typed drafts, then cleans up at once or in a later turn of the main queue. Steps that write into
 * what another process may be using run only when this one holds the data folder. The lists belong
 * to list_, and the public observed members refer to its fields, so each refresh shows through
 * them. Paths are derived from the data folder and a collection's id.
 */
#include "Quillex5/model/library/library.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/adoption.hpp"
#include "Quillex5/model/library/export_scratch.hpp"
#include "Quillex5/model/sync_timing.hpp"
#include "Quillex5/model/window/window_work.hpp"
#include "QuillexCore/services/codec_service.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {

namespace fs = std::filesystem;
using core_services::CollectionStore;
using core_services::ImageFolder;
using core_services::JSONObject;
using core_services::JSONValue;
using core_services::LineState;

// Takes the lower-case form of a UUID: 36 characters, hyphens at 8, 13, 18 and 23, hexadecimal
// digits elsewhere. Capitals are refused. Since slashes and dots cannot pass, an accepted id stays
// a plain file name when a path is built from it.
bool is_collection_id(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A "dataRoot" is used exactly as given, while the other bases get "Quillex5" added: HOME=/home/u
// without XDG_DATA_HOME gives /home/u/.local/share/Quillex5.
std::string data_folder_of(const core_services::Preferences& defaults) {
  if (std::optional<std::string> root = defaults.text("dataRoot")) return *root;
  fs::path base;
  // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask; it would otherwise
  // depend on the folder the program was started in.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home ? home : "/") / ".local" / "share";
  }
  return (base / "Quillex5").string();
}

namespace {

// The image names of the sample values: texts of exactly 64 characters.
std::vector<std::string> sample_images(const LineState& lines) {
  std::vector<std::string> names;
  const auto values = lines.tables.find("values");
  if (values == lines.tables.end()) return names;
  for (const auto& [id, line] : values->second) {
    const JSONObject* object = line.as_object();
    const JSONValue* value = object ? object->find("value") : nullptr;
    const std::string* text = value ? value->as_string() : nullptr;
    // Length is the only test, so an ordinary sample text of 64 characters is gathered too; the
    // filling copies only names the model's image folder really has.
    if (text && text->size() == 64) names.push_back(*text);
  }
  return names;
}

// The drafts' way to the base of a listed collection.
class ListedBases final : public bridge::DraftBases {
 public:
  ListedBases(std::vector<std::string> ids, std::function<std::string(const std::string&)> path)
      : ids_(std::move(ids)), path_(std::move(path)) {}
  // Answers from the ids taken when recovery started; for an id outside them there is no path, so
  // no draft is led to an unlisted base.
  std::optional<std::string> base(const std::string& collection) override {
    if (std::ranges::find(ids_, collection) == ids_.end()) return std::nullopt;
    return path_(collection);
  }

 private:
  std::vector<std::string> ids_;
  std::function<std::string(const std::string&)> path_;
};

}  // namespace

// setup_ has to be initialised before resources_ and services_, which are drawn from it. Its cloud
// part is moved out here, so later code goes through services_.
Library::Library(Setup setup)
    : collections(list_.listed_),
      trashed_collections(list_.trashed_),
      status(list_.status_),
      setup_(std::move(setup)),
      resources_(setup_.resources),
      services_(std::move(setup_.cloud)),
      windows_(*this),
      list_(*this),
      trash_(*this) {
  // Comes before the recovery of drafts, which passes this id on.
  device_id_ = load_device_id();

  std::error_code made;
  fs::create_directories(place("collections"), made);
  // What an import left in its scratch folder goes, but what a killed adoption still needs: only the
  // process that holds the data folder touches it, since another's import may be under way there.
  std::set<std::string> unfinished;
  if (setup_.holds_lock) {
    // Adoptions are finished before the scratch folder is emptied, because their result names the
    // sources that must survive. The ids left over travel on to settle_unlisted.
    const Unfinished left = finish_adoptions(place("collections"), place("importing"));
    empty_importing(place("importing"), left.sources);
    unfinished.insert(left.ids.begin(), left.ids.end());
    export_scratch::clear(exporting_folder());
  }
  if (!made) trash_.empty_discarded();
  const bool listed = list_.open(made ? std::optional(system_phrase(made)) : std::nullopt);
  if (listed)
    recover_drafts();
  else
    // A demo made now could never be listed: each launch would leave another base behind.
    windows_.forget_demo_request();
  if (!setup_.clean_up_later) {
    finish_launch(listed, unfinished);
    return;
  }
  // The library may be gone when the queue gets to this, so the guard is asked before `this` is
  // touched; the list's outcome and the ids are captured by value.
  setup_.scheduling.main->post([this, alive = lifetime_.guard(), listed, unfinished] {
    if (!alive.expired()) finish_launch(listed, unfinished);
  });
}

// The clean-up compares files with the list, so it waits for a launch that could read it; the two
// erasures by age are asked for either way.
void Library::finish_launch(bool listed, const std::set<std::string>& unfinished) {
  if (listed) clean_up_at_launch(unfinished);
  const SyncTiming& delays = sync_timing();
  trash_.erase_old_fields(delays.field_trash_seconds);
  trash_.erase_old_collections(delays.collection_trash_seconds);
}

// `name` must be relative: joining an absolute path would replace the data folder instead of going
// under it.
std::string Library::place(std::string_view name) const {
  return (fs::path(setup_.data_folder) / name).string();
}

std::string Library::collection_path(const std::string& id) const {
  return place("collections/" + id + ".sqlite");
}

std::string Library::images_path(const std::string& id) const {
  return place("collections/" + id + ".images");
}

// The fallback phrase serves when neither a base nor a reason exists, as when the list did not
// open and recovery was skipped.
std::expected<std::shared_ptr<bridge::FieldDrafts>, Library::DraftsRefused> Library::drafts() const {
  if (drafts_) return drafts_;
  return std::unexpected(DraftsRefused{drafts_refused_.value_or(phrases::text("save.cause.closed"))});
}

// Made once and stored, so that later launches write under the same id.
std::string Library::load_device_id() {
  if (std::optional<std::string> stored = setup_.defaults->text("deviceId")) return *stored;
  std::string id = "pc-" + uuid::new_();
  setup_.defaults->set_text("deviceId", id);
  return id;
}

std::map<std::string, std::string> Library::collection_names() { return list_.names(); }

void Library::recover_drafts() {
  try {
    drafts_ = bridge::FieldDrafts::open(place("drafts.sqlite"));
  } catch (...) {
    // A base that does not open leaves its reason for drafts() to give. A recovery that fails
    // further down leaves drafts_ open and usable.
    drafts_refused_ = reading_phrase(failure_of(std::current_exception()));
    return;
  }
  // Only the process that holds the data folder writes back what a killed one left typed.
  if (!setup_.holds_lock) return;
  std::vector<std::string> ids;
  // Collections in the trash count as well, so what was typed in one before it was trashed can
  // still go back.
  for (const auto* list : {&collections.get(), &trashed_collections.get()})
    for (const CollectionEntry& entry : *list) ids.push_back(entry.id);
  try {
    drafts_->recover(device_id_, std::make_shared<ListedBases>(std::move(ids), [this](const std::string& id) {
                       return collection_path(id);
                     }));
  } catch (const std::exception&) {
    // What did not come back stays for the next launch.
  }
}

void Library::clean_up_at_launch(const std::set<std::string>& unfinished) {
  if (!setup_.holds_lock) return;
  std::vector<std::string> deleted;
  try {
    deleted = bridge::CollectionBase::open(place("meta.sqlite"), false)->deletedCollections();
  } catch (const std::exception&) {
    // A meta base that does not read counts as naming no deletion, so the loop below erases
    // nothing.
    deleted.clear();
  }
  for (const std::string& id : deleted) {
    if (!is_collection_id(id)) continue;
    std::error_code unknown;
    // Either one is enough, since an erasure cut short may have left the images without the base
    // or the reverse.
    if (fs::exists(images_path(id), unknown) || fs::exists(collection_path(id), unknown))
      trash_.erase_files(id);
  }
  list_.settle_unlisted(deleted, unfinished);
  for (const CollectionEntry& entry : collections.get()) {
    // A folder holding no file has nothing to remove or to complete: the whole base is not read for it.
    std::error_code unknown;
    // A folder that cannot be opened also gives the end iterator, so a missing one is skipped like
    // an empty one.
    if (fs::directory_iterator(images_path(entry.id), unknown) == fs::directory_iterator()) continue;
    std::optional<bridge::ImagesPurged> purged;
    try {
      purged = bridge::CollectionImages::open(images_path(entry.id),
                                              std::make_shared<core_services::CodecService>())
                   ->purge(collection_path(entry.id));
    } catch (const std::exception&) {
      continue;
    }
    if (!purged || purged->lackingThumbnail.empty()) continue;
    // The folder and names are copied into the task, which may outlive this loop and uses nothing
    // of the library. Each name has its own try, so one failure does not stop the rest.
    setup_.scheduling.background->run([folder = images_path(entry.id), names = purged->lackingThumbnail] {
      for (const std::string& name : names) {
        try {
          bridge::CollectionImages::open(folder, std::make_shared<core_services::CodecService>())
              ->makeThumbnail(name);
        } catch (const std::exception&) {
          // A thumbnail that cannot be made is made again at a later purge.
        }
      }
    });
  }
}

// The filling owns copies of its arguments, as it runs after this call has returned. Without a
// model file it does nothing and the collection starts empty.
Library::Filling Library::fill_from_model(std::optional<std::string> model_file, bool with_samples,
                                          std::optional<std::string> model_images) {
  return [model_file = std::move(model_file), with_samples, model_images = std::move(model_images)](
             CollectionStore& store, ImageFolder& folder, const std::string& at, const std::string& device) {
    if (!model_file) return;
    std::ifstream in(*model_file, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    // Throwing makes the filling fail, and a failed filling leaves no collection behind.
    if (!in) throw std::runtime_error("the model file " + *model_file + " does not read");
    const std::string text = std::move(read).str();
    const LineState lines = LineState::parse(bridge::collectionModelLines(
        bridge::Bytes(text.begin(), text.end()), at, device, with_samples, std::nullopt));
    store.put_lines(lines);
    if (!with_samples || !model_images) return;
    const ImageFolder from(*model_images);
    for (const std::string& name : sample_images(lines))
      if (from.has(name, ImageFolder::Size::large)) folder.copy(name, from);
  };
}

// Files of deleted collections go before the list is read again, and one refresh covers the whole
// report. With A deleted and B changed, A is erased, the list is refreshed once, then B's windows
// are reopened.
void Library::apply_sync_report(const core_services::PassReport& report) {
  if (!report.deleted.empty()) {
    for (const std::string& id : report.deleted) trash_.erase_files(id);
    list_.refresh();
  } else if (report.meta_passed || !report.passed.empty()) {
    list_.refresh();
  }
  windows_.reopen_windows(report.changed);
  // Asked after the reopening, so the marks go to the models then showing; a collection without a
  // window is passed over.
  for (const std::string& id : report.images_arrived)
    if (const auto window = windows_.model_showing(id)) window->images_arrived();
  for (const auto& [id, cards] : report.changed_cards)
    if (const auto window = windows_.model_showing(id)) window->mark_fresh(cards);
}

void Library::note_cards_arrived(const std::string& id) {
  // Only a collection not yet listed needs this; once it is listed, further arrivals return here
  // without another reading of the list.
  if (std::ranges::find(collections.get(), id, &CollectionEntry::id) != collections.get().end()) return;
  windows_.note_recent(id);
  list_.refresh();
}

// Looks among the collections in use only: one in the trash, or unknown, is called by its id.
std::string Library::collection_name(const std::string& id) const {
  const auto entry = std::ranges::find(collections.get(), id, &CollectionEntry::id);
  return entry == collections.get().end() ? id : entry->name;
}

std::optional<std::int64_t> Library::last_change(const std::string& id) const {
  if (!is_collection_id(id)) return std::nullopt;
  std::optional<std::int64_t> latest;
  // In WAL mode a recent write may stand only in the "-wal" file while the base keeps its older
  // time, so the newer of the two counts.
  for (const char* suffix : {"", "-wal"}) {
    std::error_code unknown;
    const fs::file_time_type written = fs::last_write_time(collection_path(id) + suffix, unknown);
    if (unknown) continue;
    // The file clock's epoch is left to the implementation; the system clock's gives milliseconds
    // since 1970.
    const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    // With the base at 1000 and the WAL at 4000, the first turn gives 1000 and the second 4000.
    // When neither file can be asked, the result stays none.
    latest = std::max(latest.value_or(ms), ms);
  }
  return latest;
}

}  // namespace quillex::app
