#include "Quillex5/model/library/adoption.hpp"

#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "Quillex5/model/library/library.hpp"
#include "foundation/disk.hpp"

namespace quillex::app {

namespace fs = std::filesystem;
namespace disk = archive::disk;
using core_services::JSONObject;
using core_services::JSONValue;

namespace {

constexpr const char* record_suffix = ".adopting";
constexpr const char* base_suffix = ".sqlite";
constexpr const char* images_suffix = ".images";

// A rename, told as a value; the folder of `to` is flushed after it.
bool moved(const fs::path& from, const fs::path& to) { return disk::move_for_good(from, to).has_value(); }

// The line a record keeps; none when it does not read as a line with a name.
std::optional<JSONObject> read_record(const fs::path& record) {
  std::ifstream in(record, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) return std::nullopt;
  try {
    JSONValue line = JSONValue::read(text);
    const JSONObject* object = line.as_object();
    const JSONValue* name = object ? object->find("name") : nullptr;
    if (!name || !name->as_string()) return std::nullopt;
    return *object;
  } catch (const std::exception&) {
    return std::nullopt;
  }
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

// A place in the recovered folder that nothing holds yet: the id's own name, else one with a number.
fs::path free_place(const fs::path& recovered, const std::string& name) {
  std::error_code unknown;
  fs::path place = recovered / name;
  for (int n = 2; fs::exists(place, unknown) || fs::exists(place.string() + "-wal", unknown); ++n)
    place = recovered / (std::to_string(n) + "-" + name);
  return place;
}

}  // namespace

Adoption::Adoption(fs::path collections, std::string id, fs::path base, fs::path images)
    : collections_(std::move(collections)),
      id_(std::move(id)),
      base_(std::move(base)),
      images_(std::move(images)) {}

fs::path Adoption::record_of(const fs::path& collections, const std::string& id) {
  return collections / (id + record_suffix);
}

fs::path Adoption::in_base() const { return collections_ / (id_ + base_suffix); }
fs::path Adoption::in_images() const { return collections_ / (id_ + images_suffix); }

std::expected<void, Adoption::Refusal> Adoption::note(const JSONObject& line) const {
  if (!note_record(collections_, id_, line)) return std::unexpected(std::string("collection.notNoted"));
  return {};
}

std::expected<void, Adoption::Refusal> Adoption::move_in() const {
  std::error_code unknown;
  const bool with_images = fs::exists(images_, unknown);
  if (!moved(base_, in_base())) {
    forget_record(collections_, id_);
    return std::unexpected(std::string("collection.notMovedIn"));
  }
  if (with_images && !moved(images_, in_images())) {
    put_back();
    return std::unexpected(std::string("collection.notMovedIn"));
  }
  // Both renames reach the disk before the line that names them.
  disk::sync_folder(in_base());
  return {};
}

void Adoption::done() const { forget_record(collections_, id_); }

void Adoption::put_back() const {
  std::error_code unknown;
  if (fs::exists(in_images(), unknown) && !moved(in_images(), images_)) return;
  if (fs::exists(in_base(), unknown) && !moved(in_base(), base_)) return;
  forget_record(collections_, id_);
}

bool note_record(const fs::path& collections, const std::string& id, const JSONObject& line) {
  return disk::write_for_good(Adoption::record_of(collections, id), JSONValue(line).canonical()).has_value();
}

void forget_record(const fs::path& collections, const std::string& id) {
  std::error_code ignored;
  if (fs::remove(Adoption::record_of(collections, id), ignored))
    disk::sync_folder(Adoption::record_of(collections, id));
}

Unlisted settle(const fs::path& collections, const std::set<std::string>& listed,
                const std::set<std::string>& deleted, const fs::path& recovered) {
  // By id: whether it has a base, an image folder, a record.
  struct Found {
    bool base = false;
    bool images = false;
    bool record = false;
  };
  std::map<std::string, Found> found;
  std::error_code failed;
  for (fs::directory_iterator it(collections, failed), end; !failed && it != end; it.increment(failed)) {
    const std::string name = it->path().filename().string();
    for (auto [suffix, flag] :
         {std::pair{base_suffix, &Found::base}, std::pair{images_suffix, &Found::images},
          std::pair{record_suffix, &Found::record}}) {
      const std::string_view text(name);
      if (!text.ends_with(suffix)) continue;
      const std::string id(text.substr(0, text.size() - std::string_view(suffix).size()));
      if (is_collection_id(id)) found[id].*flag = true;
    }
  }
  Unlisted unlisted;
  for (const auto& [id, has] : found) {
    if (deleted.contains(id)) continue;
    if (listed.contains(id) || (has.record && !has.base)) {
      if (has.record) forget_record(collections, id);
      continue;
    }
    if (has.base && has.record) {
      if (auto line = read_record(Adoption::record_of(collections, id))) {
        unlisted.to_list.emplace_back(id, std::move(*line));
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
