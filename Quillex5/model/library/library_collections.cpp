// Creating, adopting, renaming and illustrating collections, and following what the sync passes report.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Quillex5/model/language/app_language.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {

namespace fs = std::filesystem;
using core_services::CollectionStore;
using core_services::ImageFolder;
using core_services::JSONObject;
using core_services::JSONValue;
using core_services::LineState;

namespace {

// Builds a change holding a single line of the "collections" table, which `create_collection` and
// `adopt` hand to the meta base for a collection it does not know yet. Changes to an existing line
// go through `patch_line` instead.
LineState meta_change(const std::string& id, JSONObject line) {
  LineState change;
  change.tables["collections"].emplace(id, JSONValue(std::move(line)));
  return change;
}

// The image names of the sample values: texts of exactly 64 characters.
std::vector<std::string> sample_images(const LineState& lines) {
  // The length is the whole test here, so an ordinary sample text of 64 characters is returned
  // too; the caller drops it by checking that an image of that name exists. A missing table, a
  // line that is not an object, or a value that is not a text is passed over without an error.
  std::vector<std::string> names;
  const auto values = lines.tables.find("values");
  if (values == lines.tables.end()) return names;
  for (const auto& [id, line] : values->second) {
    const JSONObject* object = line.as_object();
    const JSONValue* value = object ? object->find("value") : nullptr;
    const std::string* text = value ? value->as_string() : nullptr;
    if (text && text->size() == 64) names.push_back(*text);
  }
  return names;
}

}  // namespace

// Follows each successful write to the meta base in this file. The list is read again first, so it
// is up to date by the time the cloud part, when there is one, is told of the change.
void Library::changed_meta() {
  refresh_collections();
  if (setup_.cloud) setup_.cloud->note_change();
}

// Wraps the plain filling as a counted one that ignores its progress argument, and passes an empty
// `made`, which the other overload tests before calling.
void Library::create_collection(const std::string& name, const std::optional<std::string>& illustration,
                                Filling fill, Created done) {
  create_collection(
      name, illustration,
      [fill = std::move(fill)](CollectionStore& store, ImageFolder& folder, const std::string& at,
                               const std::string& device,
                               const Progress<std::int64_t>&) { fill(store, folder, at, device); },
      {}, std::move(done));
}

void Library::create_collection(const std::string& name, const std::optional<std::string>& illustration,
                                CountedFilling fill, Made made, Created done) {
  // The id is new, so the base and image paths derived from it belong to no other collection.
  const std::string id = uuid::new_();
  // Read once before the work is handed off: the filling receives this instant, and the meta line
  // below is never dated earlier.
  const std::string at = setup_.scheduling.clock->now_text();
  // The work captures copies of the paths, the device id and the instant, and not `this`, so the
  // filling never touches the library's state. Only the last callback uses the library; the guard
  // goes with the task because results handed back after the library has gone are dropped.
  hand_off<std::int64_t>(
      setup_.scheduling, lifetime_.guard(), new_task(),
      [at, fill = std::move(fill), base = collection_path(id), images = images_path(id),
       device = device_id_](const Progress<std::int64_t>& progress) -> std::optional<std::string> {
        // An exception becomes the failure text given to `done`; no text means the base was opened
        // and filled to the end.
        try {
          bridge::CollectionBase::open(base, false);
          CollectionStore store(base, false);
          ImageFolder folder(images);
          fill(store, folder, at, device, progress);
        } catch (const std::exception& error) {
          return error.what();
        }
        return std::nullopt;
      },
      [made = std::move(made)](std::int64_t cards) {
        if (made) made(cards);
      },
      [id, at, done = std::move(done), name, illustration, this](std::optional<std::string> failure) {
        // Leaves before the meta line is written, so a collection whose filling failed is never
        // listed.
        if (failure) return done(std::unexpected(*failure));
        // Without a meta base no line records the name or the illustration, yet `done` still
        // receives the id.
        if (meta_) {
          JSONObject line;
          // Never before the instant of the filled lines, whatever the wall clock did meanwhile.
          const std::string written = std::max(at, setup_.scheduling.clock->now_text());
          line.set("name", name);
          line.set("updatedAt", written);
          line.set("updatedBy", device_id_);
          if (illustration) line.set("illustration", *illustration);
          try {
            meta_->write(meta_change(id, std::move(line)), written, device_id_);
          } catch (const std::exception& error) {
            return done(std::unexpected(std::string(error.what())));
          }
        }
        changed_meta();
        done(id);
      });
}

Library::Filling Library::fill_from_model(std::optional<std::string> model_file, bool with_samples,
                                          std::optional<std::string> model_images) {
  // Everything is captured by value because the filling runs later, after the caller's arguments
  // may be gone. It throws when the file does not read, which `create_collection` turns into a
  // failure.
  return [model_file = std::move(model_file), with_samples, model_images = std::move(model_images)](
             CollectionStore& store, ImageFolder& folder, const std::string& at, const std::string& device) {
    // No model file means an empty collection, not an error.
    if (!model_file) return;
    std::ifstream in(*model_file, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    if (!in) throw std::runtime_error("the model file " + *model_file + " does not read");
    const std::string text = std::move(read).str();
    const LineState lines = LineState::parse(bridge::collectionModelLines(
        bridge::Bytes(text.begin(), text.end()), at, device, with_samples, std::nullopt));
    store.put_lines(lines);
    if (!with_samples || !model_images) return;
    const ImageFolder from(*model_images);
    // Copies only the names the model's image folder holds in the large size; a name without one
    // is skipped, and its line stays in the store as written above.
    for (const std::string& name : sample_images(lines))
      if (from.has(name, ImageFolder::Size::large)) folder.copy(name, from);
  };
}

// Borrows the illustration of the books model when the models index lists it; otherwise the
// collection has none. The number of cards written so far is passed on as progress and reaches
// `made`.
void Library::create_demo_collection(std::uint64_t cards, Made made, Created done) {
  const std::string name = phrases::collection_demo_name(static_cast<std::int64_t>(cards));
  std::optional<std::string> illustration;
  for (const ModelEntry& model : models.get())
    if (model.id == "05_MODELE_books") {
      illustration = model.illustration;
      break;
    }
  create_collection(
      name, illustration,
      [cards](CollectionStore& store, ImageFolder&, const std::string&, const std::string& device,
              const Progress<std::int64_t>& progress) {
        core_services::DemoCollection::write(store, cards, device, 1, {}, [&](std::uint64_t written) {
          progress(static_cast<std::int64_t>(written));
        });
      },
      std::move(made), std::move(done));
}

std::expected<std::string, std::string> Library::adopt(const std::string& base, const std::string& images,
                                                       JSONObject line) {
  // Checked before any file moves: without a meta base the adopted collection could not be listed.
  if (!meta_) return std::unexpected(std::string("the list of collections is not open"));
  // The move below takes the base file alone, not a "-wal" log beside it, so content still outside
  // the file would be left behind. A refused base stays where it was.
  if (auto refusal = core_services::CollectionStore::not_whole_in_file(base))
    return std::unexpected(*refusal);
  const std::string id = uuid::new_();
  try {
    // A rename needs its destination folder to exist. It also needs both sources to exist on the
    // same file system as the data folder; otherwise it throws and the error text is returned.
    fs::create_directories(place("collections"));
    fs::rename(base, collection_path(id));
    fs::rename(images, images_path(id));
    const std::string at = setup_.scheduling.clock->now_text();
    line.set("updatedAt", at);
    line.set("updatedBy", device_id_);
    // Written after both moves, so the list never names a collection whose files have not arrived.
    meta_->write(meta_change(id, std::move(line)), at, device_id_);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  changed_meta();
  return id;
}

// With the language "fr", the model "05_MODELE_books" gives "models/05_MODELE_books.json"; with
// "en" it gives "models/en/05_MODELE_books.json". A model missing in the current language gives
// nothing: the French file is not tried instead.
std::optional<std::string> Library::model_path(const std::string& model) const {
  // A model id names a file: one that could leave the models folder is no model.
  if (model.empty() || model.find_first_of("/\\") != std::string::npos || model.starts_with('.'))
    return std::nullopt;
  fs::path folder = fs::path(setup_.resources) / "models";
  if (const std::string language = AppLanguage::current(); language != "fr") folder /= language;
  const fs::path file = folder / (model + ".json");
  std::error_code unknown;
  if (!fs::is_regular_file(file, unknown)) return std::nullopt;
  return file.string();
}

std::optional<std::string> Library::model_images_path() const {
  const fs::path folder = fs::path(setup_.resources) / "models" / "images";
  // With an error code the test answers false instead of throwing, so an unreadable folder counts
  // as absent.
  std::error_code unknown;
  if (!fs::is_directory(folder, unknown)) return std::nullopt;
  return folder.string();
}

std::optional<std::string> Library::resources() const {
  std::error_code unknown;
  if (setup_.resources.empty() || !fs::is_directory(setup_.resources, unknown)) return std::nullopt;
  return setup_.resources;
}

// Joins without checking that the file exists. The name must be relative: joining an absolute path
// would replace the resources folder.
std::string Library::resource(std::string_view name) const {
  return (fs::path(setup_.resources) / name).string();
}

// Reads the line, lets `change` edit a copy, and writes the difference between the two. Success
// does not prove a write: with no meta base, an unreadable or missing line, or a change that
// alters nothing, it returns without an error.
std::expected<void, std::string> Library::patch_line(const std::string& id,
                                                     const std::function<void(JSONObject&)>& change) {
  if (!meta_) return {};
  std::optional<JSONValue> current;
  try {
    current = meta_->line("collections", id);
  } catch (const std::exception&) {
    return {};
  }
  if (!current || !current->as_object()) return {};
  JSONObject changed = *current->as_object();
  change(changed);
  core_services::LinePatch patch;
  patch.set_from("collections", id, *current, JSONValue(changed));
  // Stops before the write, so an edit that changes nothing neither dates the line again nor
  // notifies the cloud part.
  if (patch.is_empty()) return {};
  try {
    meta_->write(LineState{}, patch, setup_.scheduling.clock->now_text(), device_id_);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  changed_meta();
  return {};
}

std::expected<void, std::string> Library::rename_collection(const std::string& id, const std::string& name) {
  return patch_line(id, [&](JSONObject& line) { line.set("name", name); });
}

std::expected<void, std::string> Library::set_illustration(const std::optional<std::string>& illustration,
                                                           IllustrationFrame frame, const std::string& id) {
  return patch_line(id, [&](JSONObject& line) {
    // No illustration removes the key rather than storing an empty text. The frame is set in both
    // cases.
    if (illustration)
      line.set("illustration", *illustration);
    else
      line.erase("illustration");
    line.set("frame", std::string(frame.name()));
  });
}

// Updates the list in memory only; the meta base is not written.
void Library::note_card_count(std::int64_t count, const std::string& id) {
  std::vector<CollectionEntry> entries = collections.get();
  const auto entry = std::ranges::find(entries, id, &CollectionEntry::id);
  // An unknown count differs from 0, so a first count of 0 is stored. A repeated count returns
  // here, before the list is set again.
  if (entry == entries.end() || entry->cards == count) return;
  entry->cards = count;
  collections.set(std::move(entries));
}

void Library::apply_sync_report(const core_services::PassReport& report) {
  if (!report.deleted.empty()) {
    // The files go before the list is read again, and one reading serves all the deletions. The
    // other branch covers a pass that deleted nothing but went through the meta base or some
    // collections.
    for (const std::string& id : report.deleted) erase_files(id);
    refresh_collections();
  } else if (report.meta_passed || !report.passed.empty()) {
    refresh_collections();
  }
  // The stores are reopened before images are announced and cards marked fresh, so both reach a
  // window already on its reopened store. A collection no window shows is skipped.
  reopen_windows(report.changed);
  for (const std::string& id : report.images_arrived)
    if (const auto window = model_showing(id)) window->images_arrived();
  for (const auto& [id, cards] : report.changed_cards)
    if (const auto window = model_showing(id)) window->mark_fresh(cards);
}

void Library::reopen_windows(const std::vector<std::string>& ids) {
  for (const std::string& id : ids)
    if (const auto window = model_showing(id)) window->reopen_store();
}

void Library::note_cards_arrived(const std::string& id) {
  if (std::ranges::find(collections.get(), id, &CollectionEntry::id) != collections.get().end()) return;
  // The collection is noted as recent before the list is read again, so that reading already finds
  // it there.
  note_recent(id);
  refresh_collections();
}

std::string Library::collection_name(const std::string& id) const {
  const auto entry = std::ranges::find(collections.get(), id, &CollectionEntry::id);
  return entry == collections.get().end() ? id : entry->name;
}

std::optional<std::int64_t> Library::last_change(const std::string& id) const {
  if (!is_collection_id(id)) return std::nullopt;
  std::optional<std::int64_t> latest;
  // SQLite's write-ahead log can hold changes the base file has not received yet, so the base's
  // own date may lag. With the base at 1000 ms and the log at 1500 ms the result is 1500; a file
  // that is missing is passed over.
  for (const char* suffix : {"", "-wal"}) {
    std::error_code unknown;
    const fs::file_time_type written = fs::last_write_time(collection_path(id) + suffix, unknown);
    if (unknown) continue;
    // The file clock's epoch is left to the implementation, so the time is converted to the system
    // clock to count from 1970.
    const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    latest = std::max(latest.value_or(ms), ms);
  }
  return latest;
}

}  // namespace quillex::app
