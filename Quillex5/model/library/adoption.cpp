#include "Quillex5/model/library/adoption.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "Quillex5/model/library/library.hpp"
#include "QuillexCore/store/collection_import.hpp"
#include "foundation/disk.hpp"

namespace quillex::app {

namespace fs = std::filesystem;
namespace disk = archive::disk;
using core_services::JSONObject;
using core_services::JSONValue;

namespace {

constexpr const char* record_suffix = ".adopting";
constexpr const char* creation_suffix = ".creating";
constexpr const char* base_suffix = ".sqlite";
constexpr const char* images_suffix = ".images";

// A rename, told as a value; the folder of `to` is flushed after it.
bool moved(const fs::path& from, const fs::path& to) { return disk::move_for_good(from, to).has_value(); }

// What a record keeps: the line, and where an adoption's files come from.
struct Record {
  JSONObject line;
  std::optional<PreparedFiles> from;
};

// A record's place of a prepared file, when it names one.
std::optional<fs::path> place_in(const JSONObject& record, const char* key) {
  const JSONValue* value = record.find(key);
  const std::string* text = value ? value->as_string() : nullptr;
  if (!text || text->empty()) return std::nullopt;
  return fs::path(*text);
}

// A record: {"line": …, "base": …, "images": …}, or a line alone (a creation's, or one written before the
// records said where the files come from); none when it does not read as a line with a name.
std::optional<Record> read_record(const fs::path& record) {
  std::ifstream in(record, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) return std::nullopt;
  try {
    JSONValue read = JSONValue::read(text);
    const JSONObject* object = read.as_object();
    if (!object) return std::nullopt;
    const JSONValue* wrapped = object->find("line");
    const JSONObject* line = wrapped && wrapped->as_object() ? wrapped->as_object() : object;
    const JSONValue* name = line->find("name");
    if (!name || !name->as_string()) return std::nullopt;
    Record out{*line, std::nullopt};
    if (line != object) {
      const auto base = place_in(*object, "base");
      if (base)
        out.from = PreparedFiles{*base, place_in(*object, "images").value_or(fs::path()),
                                 place_in(*object, "other").value_or(fs::path()),
                                 place_in(*object, "otherPlace").value_or(fs::path())};
    }
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Whether the path lies inside the folder, by its words: a record's places are moved only from there.
bool lies_in(const fs::path& path, const fs::path& folder) {
  if (!path.is_absolute()) return false;
  const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

// A base with its WAL and shared index, moved together: the WAL may hold what the file lacks.
bool move_base(const fs::path& from, const fs::path& to) {
  for (const char* side : {"-wal", "-shm"}) {
    std::error_code unknown;
    const fs::path beside = from.string() + side;
    if (fs::exists(beside, unknown) && !moved(beside, to.string() + side)) return false;
  }
  return moved(from, to);
}

// The scratch of a record or mark that a kill stopped before its rename: "<id><suffix>.<32 digits>.partial".
bool is_note_scratch(std::string_view name) {
  constexpr std::string_view partial = ".partial";
  constexpr std::size_t id_size = 36;
  if (name.size() < id_size || !is_collection_id(name.substr(0, id_size)) || !name.ends_with(partial))
    return false;
  std::string_view rest = name.substr(id_size, name.size() - id_size - partial.size());
  for (const std::string_view suffix : {record_suffix, creation_suffix}) {
    if (!rest.starts_with(suffix)) continue;
    rest.remove_prefix(suffix.size());
    return rest.size() == 33 && rest.front() == '.' && std::ranges::all_of(rest.substr(1), [](char c) {
             return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
  }
  return false;
}

// The other files moved to their place, never over anything there.
bool keep_other(const PreparedFiles& from) {
  std::error_code unknown;
  if (from.other_place.empty() || !from.other_place.is_absolute() || fs::exists(from.other_place, unknown))
    return false;
  return core_services::CollectionImport::keep_other_files(from.other, from.other_place);
}

// A place in the recovered folder that nothing holds yet: the id's own name, else one with a number.
fs::path free_place(const fs::path& recovered, const std::string& name) {
  std::error_code unknown;
  fs::path place = recovered / name;
  for (int n = 2; fs::exists(place, unknown) || fs::exists(place.string() + "-wal", unknown); ++n)
    place = recovered / (std::to_string(n) + "-" + name);
  return place;
}

}  // namespace

Adoption::Adoption(fs::path collections, std::string id, PreparedFiles from)
    : collections_(std::move(collections)), id_(std::move(id)), from_(std::move(from)) {}

fs::path Adoption::record_of(const fs::path& collections, const std::string& id) {
  return collections / (id + record_suffix);
}

fs::path Adoption::in_base() const { return collections_ / (id_ + base_suffix); }
fs::path Adoption::in_images() const { return collections_ / (id_ + images_suffix); }

std::expected<void, Adoption::Refusal> Adoption::note(const JSONObject& line) const {
  if (!note_record(collections_, id_, line, from_))
    return std::unexpected(std::string("collection.notNoted"));
  return {};
}

std::expected<void, Adoption::Refusal> Adoption::move_in() const {
  std::error_code unknown;
  // The base's rename, the last, makes the collection: until then a launch finds the images alone.
  if (fs::exists(from_.images, unknown) && !moved(from_.images, in_images())) {
    forget_record(collections_, id_);
    return std::unexpected(std::string("collection.notMovedIn"));
  }
  if (!moved(from_.base, in_base())) {
    put_back();
    return std::unexpected(std::string("collection.notMovedIn"));
  }
  // Both renames reach the disk before the line that names them.
  disk::sync_folder(in_base());
  return {};
}

void Adoption::done() const {
  if (!from_.other.empty()) (void)keep_other(from_);
  forget_record(collections_, id_);
}

void Adoption::put_back() const {
  std::error_code unknown;
  if (fs::exists(in_base(), unknown) && !moved(in_base(), from_.base)) return;
  if (fs::exists(in_images(), unknown) && !moved(in_images(), from_.images)) return;
  forget_record(collections_, id_);
}

bool note_record(const fs::path& collections, const std::string& id, const JSONObject& line,
                 const std::optional<PreparedFiles>& from) {
  JSONObject record;
  record.set("line", line);
  if (from) {
    // Absolute: the next launch may not start in the same folder.
    std::error_code unknown;
    record.set("base", fs::absolute(from->base, unknown).string());
    record.set("images", fs::absolute(from->images, unknown).string());
    if (!from->other.empty()) {
      record.set("other", fs::absolute(from->other, unknown).string());
      record.set("otherPlace", fs::absolute(from->other_place, unknown).string());
    }
  }
  return disk::write_for_good(Adoption::record_of(collections, id), JSONValue(record).canonical())
      .has_value();
}

Unfinished finish_adoptions(const fs::path& collections, const fs::path& importing_folder) {
  Unfinished unfinished;
  std::error_code failed;
  const fs::path importing = fs::absolute(importing_folder, failed);
  if (failed) return unfinished;
  for (fs::directory_iterator it(collections, failed), end; !failed && it != end; it.increment(failed)) {
    const std::string name = it->path().filename().string();
    const std::string_view text(name);
    if (!text.ends_with(record_suffix)) continue;
    const std::string id(text.substr(0, text.size() - std::string_view(record_suffix).size()));
    if (!is_collection_id(id)) continue;
    const auto record = read_record(it->path());
    if (!record || !record->from) continue;
    const PreparedFiles& from = *record->from;
    // A file already moved, or gone, has nothing left to do; one that cannot move stays, and the base waits
    // for its images.
    const auto waits = [&](const fs::path& source) {
      std::error_code unknown;
      return lies_in(source, importing) && fs::exists(source, unknown);
    };
    const auto move_in = [&](const fs::path& source, const std::string& suffix, bool base) {
      std::error_code unknown;
      const fs::path target = collections / (id + suffix);
      return !fs::exists(target, unknown) && (base ? move_base(source, target) : moved(source, target));
    };
    const bool images_in = !waits(from.images) || move_in(from.images, images_suffix, false);
    const bool base_in = images_in && (!waits(from.base) || move_in(from.base, base_suffix, true));
    if (base_in) {
      // Files that cannot reach their place go with the importing folder: the collection is whole without.
      if (waits(from.other)) (void)keep_other(from);
      continue;
    }
    unfinished.ids.push_back(id);
    for (const fs::path& source : {from.images, from.base, from.other})
      if (waits(source)) unfinished.sources.push_back(source);
  }
  return unfinished;
}

void empty_importing(const fs::path& importing_folder, const std::vector<fs::path>& kept) {
  std::error_code failed;
  const fs::path importing = fs::absolute(importing_folder, failed);
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(importing, failed), end; !failed && it != end; it.increment(failed))
    entries.push_back(it->path());
  for (const fs::path& entry : entries) {
    if (std::ranges::any_of(kept, [&](const fs::path& source) {
          return source.lexically_normal() == entry.lexically_normal() || lies_in(source, entry);
        }))
      continue;
    std::error_code ignored;
    fs::remove_all(entry, ignored);
  }
  if (kept.empty()) {
    std::error_code ignored;
    fs::remove(importing, ignored);
  }
}

void forget_record(const fs::path& collections, const std::string& id) {
  std::error_code ignored;
  if (fs::remove(Adoption::record_of(collections, id), ignored))
    disk::sync_folder(Adoption::record_of(collections, id));
}

bool note_creation(const fs::path& collections, const std::string& id) {
  return disk::write_for_good(collections / (id + creation_suffix), "").has_value();
}

void forget_creation(const fs::path& collections, const std::string& id) {
  std::error_code ignored;
  const fs::path mark = collections / (id + creation_suffix);
  if (fs::remove(mark, ignored)) disk::sync_folder(mark);
}

void erase_creation(const fs::path& collections, const std::string& id) {
  std::error_code failed;
  fs::remove_all(collections / (id + images_suffix), failed);
  for (const char* side : {"-wal", "-shm", ""})
    if (!failed) fs::remove(collections / (id + base_suffix + side), failed);
  if (!failed) forget_creation(collections, id);
}

Unlisted settle(const fs::path& collections, const std::set<std::string>& listed,
                const std::set<std::string>& deleted, const std::set<std::string>& unfinished,
                const fs::path& recovered) {
  // By id: whether it has a base, an image folder, a record, a creation's mark.
  struct Found {
    bool base = false;
    bool images = false;
    bool record = false;
    bool creating = false;
  };
  std::map<std::string, Found> found;
  std::error_code failed;
  std::vector<fs::path> scratches;
  for (fs::directory_iterator it(collections, failed), end; !failed && it != end; it.increment(failed)) {
    const std::string name = it->path().filename().string();
    if (is_note_scratch(name)) scratches.push_back(it->path());
    for (auto [suffix, flag] :
         {std::pair{base_suffix, &Found::base}, std::pair{images_suffix, &Found::images},
          std::pair{record_suffix, &Found::record}, std::pair{creation_suffix, &Found::creating}}) {
      const std::string_view text(name);
      if (!text.ends_with(suffix)) continue;
      const std::string id(text.substr(0, text.size() - std::string_view(suffix).size()));
      if (is_collection_id(id)) found[id].*flag = true;
    }
  }
  // A record or mark counts once renamed: its scratch says nothing.
  for (const fs::path& scratch : scratches) {
    std::error_code ignored;
    fs::remove(scratch, ignored);
  }
  Unlisted unlisted;
  for (const auto& [id, has] : found) {
    if (unfinished.contains(id)) continue;
    // A line or a record speaks for a creation whose base was whole; without one, the base was still being
    // made. A deleted collection's files are its erasure's.
    if (has.creating) {
      if (listed.contains(id) || has.record || deleted.contains(id)) {
        forget_creation(collections, id);
      } else {
        erase_creation(collections, id);
        continue;
      }
    }
    if (deleted.contains(id)) continue;
    if (listed.contains(id) || (has.record && !has.base)) {
      if (has.record) forget_record(collections, id);
      continue;
    }
    if (has.base && has.record) {
      if (auto line = read_record(Adoption::record_of(collections, id))) {
        unlisted.to_list.emplace_back(id, std::move(line->line));
        continue;
      }
    }
    std::error_code unknown;
    fs::create_directories(recovered, unknown);
    bool whole = true;
    if (has.base) {
      const std::string name = id + base_suffix;
      whole = move_base(collections / name, free_place(recovered, name));
    }
    if (whole && has.images) {
      const std::string name = id + images_suffix;
      whole = moved(collections / name, free_place(recovered, name));
    }
    if (whole && has.record) forget_record(collections, id);
    if (whole) unlisted.recovered.push_back(id);
  }
  return unlisted;
}

}  // namespace quillex::app
