#include "Quillex5/model/library/library.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Quillex5/model/language/app_language.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/sync_timing.hpp"
#include "QuillexCore/services/codec_service.hpp"
#include "json/reader.hpp"
#include "model/ordering.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {

namespace fs = std::filesystem;
using core_services::CollectionStore;
using core_services::JSONValue;

bool is_collection_id(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string data_folder_of(const core_services::Preferences& defaults) {
  if (std::optional<std::string> root = defaults.text("dataRoot")) return *root;
  fs::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home ? home : "/") / ".local" / "share";
  }
  return (base / "Quillex5").string();
}

namespace {

std::optional<std::string> text_at(const json::Read& object, std::string_view key) {
  const json::Read* member = object.get(key);
  const std::string* text = member ? member->as_string() : nullptr;
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// One entry of the models index; nothing when a known key has the wrong type or "id" or "name" is missing.
std::optional<Library::ModelEntry> model_entry(const json::Read& item) {
  if (!item.as_object()) return std::nullopt;
  Library::ModelEntry entry;
  const std::optional<std::string> id = text_at(item, "id");
  const std::optional<std::string> name = text_at(item, "name");
  if (!id || !name) return std::nullopt;
  entry.id = *id;
  entry.name = *name;
  if (const json::Read* families = item.get("families"); families && !families->is_null()) {
    const json::Read::Array* names = families->as_array();
    if (!names) return std::nullopt;
    entry.families.emplace();
    for (const json::Read& family : *names) {
      if (!family.as_string()) return std::nullopt;
      entry.families->push_back(*family.as_string());
    }
  }
  if (const json::Read* samples = item.get("samples"); samples && !samples->is_null()) {
    const std::optional<double> count = samples->as_number();
    if (!count || *count != static_cast<double>(static_cast<std::int64_t>(*count))) return std::nullopt;
    entry.samples = static_cast<std::int64_t>(*count);
  }
  if (const json::Read* illustration = item.get("illustration"); illustration && !illustration->is_null()) {
    if (!illustration->as_string()) return std::nullopt;
    entry.illustration = *illustration->as_string();
  }
  return entry;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

const std::string* line_text(const JSONValue& line, std::string_view key) {
  const core_services::JSONObject* object = line.as_object();
  const JSONValue* value = object ? object->find(key) : nullptr;
  return value ? value->as_string() : nullptr;
}

// The drafts' way to the base of a listed collection.
class ListedBases final : public bridge::DraftBases {
 public:
  ListedBases(std::vector<std::string> ids, std::function<std::string(const std::string&)> path)
      : ids_(std::move(ids)), path_(std::move(path)) {}
  std::optional<std::string> base(const std::string& collection) override {
    if (std::ranges::find(ids_, collection) == ids_.end()) return std::nullopt;
    return path_(collection);
  }

 private:
  std::vector<std::string> ids_;
  std::function<std::string(const std::string&)> path_;
};

}  // namespace

Library::Library(Setup setup)
    : setup_(std::move(setup)), illustrations_(setup_.resources, AppLanguage::current()) {
  if (const std::optional<std::string> demo = setup_.defaults->text("demo")) {
    std::from_chars(demo->data(), demo->data() + demo->size(), demo_asked_);
  }
  std::error_code ignored;
  fs::remove_all(place("importing"), ignored);
  device_id_ = load_device_id();
  load_models();

  std::error_code made;
  fs::create_directories(place("collections"), made);
  std::optional<std::string> failure;
  if (made) {
    failure = made.message();
  } else {
    setup_.scheduling.background->run(
        [discarded = place("collections/.discarded")] { bridge::emptyDiscardedImages(discarded); });
    try {
      bridge::CollectionBase::open(place("meta.sqlite"), false);
      meta_.emplace(place("meta.sqlite"), false);
    } catch (const std::exception& error) {
      failure = error.what();
    }
  }
  if (failure) {
    status.set(phrases::filled("collection.listFailed", {{"error", *failure}}));
    // A demo made now could never be listed: each launch would leave another base behind.
    demo_asked_ = 0;
  } else {
    refresh_collections();
    recover_drafts();
  }
  if (!setup_.clean_up_later) {
    finish_launch(!failure);
    return;
  }
  setup_.scheduling.main->post([this, alive = lifetime_.guard(), listed = !failure] {
    if (!alive.expired()) finish_launch(listed);
  });
}

void Library::finish_launch(bool listed) {
  if (listed) clean_up_at_launch();
  const SyncTiming& delays = sync_timing();
  erase_old_trashed_fields(delays.field_trash_seconds);
  erase_old_trashed_collections(delays.collection_trash_seconds);
}

std::string Library::place(std::string_view name) const {
  return (fs::path(setup_.data_folder) / name).string();
}

std::string Library::collection_path(const std::string& id) const {
  return place("collections/" + id + ".sqlite");
}

std::string Library::images_path(const std::string& id) const {
  return place("collections/" + id + ".images");
}

std::expected<std::shared_ptr<bridge::FieldDrafts>, Library::DraftsRefused> Library::drafts() const {
  if (drafts_) return drafts_;
  return std::unexpected(DraftsRefused{drafts_refused_.value_or(place("drafts.sqlite"))});
}

std::string Library::load_device_id() {
  if (std::optional<std::string> stored = setup_.defaults->text("deviceId")) return *stored;
  std::string id = "pc-" + uuid::new_();
  setup_.defaults->set_text("deviceId", id);
  return id;
}

void Library::load_models() {
  const std::string language = AppLanguage::current();
  fs::path folder = fs::path(setup_.resources) / "models";
  if (language != "fr") folder /= language;
  const std::optional<std::string> bytes = read_file(folder / "index.json");
  if (!bytes) return;
  const std::optional<json::Read> index = json::parse(*bytes);
  const json::Read::Array* items = index ? index->as_array() : nullptr;
  std::vector<ModelEntry> entries;
  for (const json::Read& item : items ? *items : json::Read::Array{}) {
    std::optional<ModelEntry> entry = model_entry(item);
    if (!entry) return;
    entries.push_back(std::move(*entry));
  }
  if (items) models.set(std::move(entries));
}

void Library::refresh_collections() {
  if (!meta_) return;
  std::map<std::string, JSONValue> lines;
  try {
    lines = meta_->lines("collections");
  } catch (const std::exception&) {
    return;
  }
  std::map<std::string, std::optional<std::int64_t>> counted;
  for (const auto* list : {&collections.get(), &trashed_collections.get()})
    for (const CollectionEntry& old : *list) counted.emplace(old.id, old.cards);

  std::vector<CollectionEntry> in_use;
  std::vector<CollectionEntry> trashed;
  for (const auto& [id, line] : lines) {
    const std::string* name = line_text(line, "name");
    // An id that is not one of ours never becomes a path: the line is not listed.
    if (!name || !is_collection_id(id)) continue;
    CollectionEntry entry;
    entry.id = id;
    entry.name = *name;
    if (const auto old = counted.find(id); old != counted.end()) entry.cards = old->second;
    if (const std::string* illustration = line_text(line, "illustration")) entry.illustration = *illustration;
    const std::string* frame = line_text(line, "frame");
    entry.frame =
        IllustrationFrame::from_line(frame ? std::optional<std::string_view>(*frame) : std::nullopt);
    if (const std::string* trashed_at = line_text(line, "trashedAt")) entry.trashed_at = *trashed_at;
    (entry.trashed_at ? trashed : in_use).push_back(std::move(entry));
  }
  // The lines come ordered by id bytes; a stable sort by the name's key keeps that order among equals.
  in_use = quillex::model::ordering::sorted(std::move(in_use), true,
                                            [](const CollectionEntry& entry) { return entry.name; });
  std::ranges::sort(trashed, [](const CollectionEntry& a, const CollectionEntry& b) {
    return std::tie(*a.trashed_at, a.id) > std::tie(*b.trashed_at, b.id);
  });
  collections.set(std::move(in_use));
  trashed_collections.set(std::move(trashed));
  for (const CollectionEntry& entry : trashed_collections.get())
    if (const std::shared_ptr<LibraryWindow> window = model_showing(entry.id)) window->close_collection();
  count_cards();
}

void Library::count_cards() {
  std::vector<std::pair<std::string, std::string>> bases;
  for (const auto* list : {&collections.get(), &trashed_collections.get()})
    for (const CollectionEntry& entry : *list) bases.emplace_back(entry.id, collection_path(entry.id));
  counting_.cancel();
  counting_ = new_task();
  hand_off(
      setup_.scheduling, lifetime_.guard(), counting_,
      [bases = std::move(bases)] {
        std::map<std::string, std::int64_t> counts;
        for (const auto& [id, path] : bases) {
          try {
            counts.emplace(id, CollectionStore(path, false).card_count());
          } catch (const std::exception&) {
            // A base that does not open or answer keeps its previous count.
          }
        }
        return counts;
      },
      [this](std::map<std::string, std::int64_t> counts) {
        for (auto* list : {&collections, &trashed_collections}) {
          std::vector<CollectionEntry> entries = list->get();
          for (CollectionEntry& entry : entries)
            if (const auto found = counts.find(entry.id); found != counts.end()) entry.cards = found->second;
          list->set(std::move(entries));
        }
      });
}

void Library::recover_drafts() {
  try {
    drafts_ = bridge::FieldDrafts::open(place("drafts.sqlite"));
  } catch (const std::exception& error) {
    drafts_refused_ = error.what();
    return;
  }
  // Only the process that holds the data folder writes back what a killed one left typed.
  if (!setup_.holds_lock) return;
  std::vector<std::string> ids;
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

void Library::clean_up_at_launch() {
  if (!setup_.holds_lock) return;
  std::vector<std::string> deleted;
  try {
    deleted = bridge::CollectionBase::open(place("meta.sqlite"), false)->deletedCollections();
  } catch (const std::exception&) {
    deleted.clear();
  }
  for (const std::string& id : deleted) {
    if (!is_collection_id(id)) continue;
    std::error_code unknown;
    if (fs::exists(images_path(id), unknown) || fs::exists(collection_path(id), unknown)) erase_files(id);
  }
  for (const CollectionEntry& entry : collections.get()) {
    std::optional<bridge::ImagesPurged> purged;
    try {
      purged = bridge::CollectionImages::open(images_path(entry.id),
                                              std::make_shared<core_services::CodecService>())
                   ->purge(collection_path(entry.id));
    } catch (const std::exception&) {
      continue;
    }
    if (!purged || purged->lackingThumbnail.empty()) continue;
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

CloudImages& Library::cloud_images() const {
  static CloudImages none;
  return setup_.cloud ? *setup_.cloud : none;
}

void Library::stop_publication() {
  if (publication_ && publication_->running()) publication_->stop();
}

}  // namespace quillex::app
