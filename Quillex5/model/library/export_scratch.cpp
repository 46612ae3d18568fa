#include "Quillex5/model/library/export_scratch.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "QuillexCore/values/json_value.hpp"
#include "foundation/disk.hpp"

namespace quillex::app::export_scratch {

namespace fs = std::filesystem;
namespace disk = archive::disk;
using core_services::JSONObject;
using core_services::JSONValue;

namespace {

constexpr const char* note_suffix = ".json";

// The notes of this process's exports under way, which a clear leaves alone: another window may be writing.
std::set<std::string>& live() {
  static std::set<std::string> notes;
  return notes;
}

// The scratch a note names; none when it does not read as one of an export's scratch paths.
std::optional<fs::path> scratch_of(const fs::path& note) {
  std::ifstream in(note, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  try {
    const JSONValue read = JSONValue::read(text);
    const JSONObject* object = read.as_object();
    const JSONValue* scratch = object ? object->find("scratch") : nullptr;
    const std::string* path = scratch ? scratch->as_string() : nullptr;
    if (!path || !fs::path(*path).is_absolute() || !fs::path(*path).filename().string().ends_with(".partial"))
      return std::nullopt;
    return fs::path(*path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> note(const std::string& folder, const std::string& scratch) {
  std::error_code failed;
  fs::create_directories(folder, failed);
  const fs::path absolute = fs::absolute(scratch, failed);
  if (failed) return std::nullopt;
  JSONObject line;
  line.set("scratch", absolute.string());
  const fs::path noted = fs::path(folder) / (disk::random_name() + note_suffix);
  if (!disk::write_for_good(noted, JSONValue(line).canonical())) return std::nullopt;
  live().insert(noted.string());
  return noted.string();
}

void done(const std::optional<std::string>& note) {
  if (!note) return;
  live().erase(*note);
  std::error_code ignored;
  if (fs::remove(*note, ignored)) disk::sync_folder(*note);
}

void clear(const std::string& folder) {
  std::error_code failed;
  std::vector<fs::path> notes;
  for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed))
    if (it->path().filename().string().ends_with(note_suffix) && !live().contains(it->path().string()))
      notes.push_back(it->path());
  for (const fs::path& noted : notes) {
    std::error_code unknown;
    if (const auto scratch = scratch_of(noted)) {
      fs::remove_all(*scratch, unknown);
      // A scratch that cannot go yet keeps its note for the next time.
      if (unknown) continue;
    }
    done(noted.string());
  }
}

}  // namespace quillex::app::export_scratch
