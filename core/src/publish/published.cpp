/*
 * Converts the record of a publication to JSON and back, and compares it with the image folder as
 * it is now. Parsing is all or nothing: a single absent or mistyped field gives no record. The
 * keys written and the keys read must therefore stay the same, or a record just stored would no
 * longer load.
 */
#include "publish/published.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "publish/site_folder.hpp"

namespace quillex::publish::published {

namespace {

// Accepts only whole numbers from 0 to 2^53, the range in which a double holds each integer
// exactly. So 12.0 gives 12, while 12.5 and -1 give none. NaN fails the floor comparison, and the
// upper bound keeps the cast within 64 bits.
std::optional<std::uint64_t> count_of(const json::Read* value) {
  const std::optional<double> number = value ? value->as_number() : std::nullopt;
  if (!number || *number < 0 || *number > 9007199254740992.0 || *number != std::floor(*number)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(*number);
}

// Gives null both for an absent key and for a value that is not a string. The pointer leads into
// `file` and is valid only while that lives.
const std::string* text_of(const json::Read& file, std::string_view key) {
  const json::Read* value = file.get(key);
  return value ? value->as_string() : nullptr;
}

// A plain name of the image folder: never a path into another folder.
bool is_file_name(std::string_view name) {
  // The explicit length of 2 keeps the NUL in the search set; a plain literal would end before it.
  // A name holding a NUL would be cut short when passed as a C string to `fstatat`.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

std::optional<Published> Published::read(const std::filesystem::path& folder) {
  auto bytes = images::folder::read_file(folder / record_file);
  if (!bytes) return std::nullopt;
  return from_bytes(*bytes);
}

std::optional<Published> Published::from_bytes(std::string_view bytes) {
  const std::optional<json::Read> file = json::parse(bytes);
  if (!file || !file->as_object()) return std::nullopt;
  const json::Read* format = file->get("format");
  if (!format || format->as_number() != 1.0) return std::nullopt;
  Published record;
  // Each key is paired with the address of its field, so the loop writes straight into the record.
  for (auto [key, text] : {std::pair{"destination", &record.destination}, std::pair{"inputs", &record.inputs},
                           std::pair{"manifest", &record.manifest}, std::pair{"script", &record.script}}) {
    const std::string* found = text_of(*file, key);
    if (!found) return std::nullopt;
    *text = *found;
  }
  for (auto [key, count] : {std::pair{"lists", &record.lists}, std::pair{"cards", &record.cards},
                            std::pair{"images", &record.images}, std::pair{"cut", &record.cut}}) {
    const std::optional<std::uint64_t> found = count_of(file->get(key));
    if (!found) return std::nullopt;
    *count = *found;
  }
  const json::Read* missing = file->get("missing");
  if (!missing || !missing->as_array()) return std::nullopt;
  for (const json::Read& name : *missing->as_array()) {
    if (!name.as_string()) return std::nullopt;
    record.missing.push_back(*name.as_string());
  }
  const json::Read* files = file->get("files");
  if (!files || !files->as_object()) return std::nullopt;
  for (const auto& [name, size] : *files->as_object()) {
    const std::optional<std::uint64_t> found = count_of(&size);
    // The names are later looked up relative to the image directory, so they are checked before
    // they enter the record.
    if (!found || !is_file_name(name)) return std::nullopt;
    record.files.emplace(name, *found);
  }
  return record;
}

std::string Published::bytes() const {
  json::Array missed;
  for (const std::string& name : missing) missed.emplace_back(name);
  json::Object sent;
  for (const auto& [name, size] : files) sent.emplace(name, size);
  return json::canonical(json::object({{"cards", cards},
                                       {"cut", cut},
                                       {"destination", destination},
                                       {"files", json::Value(std::move(sent))},
                                       {"format", 1},
                                       {"images", images},
                                       {"inputs", inputs},
                                       {"lists", lists},
                                       {"manifest", manifest},
                                       {"missing", json::Value(std::move(missed))},
                                       {"script", script}}));
}

std::expected<void, std::string> Published::write(const std::filesystem::path& folder) const {
  return replace_file(folder, record_file, bytes(), false);
}

void Published::forget(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::remove(folder / record_file, ignored);
}

// Compares file type and size, not content: an image replaced by another of the same size still
// counts as unchanged. The first difference ends both loops.
bool Published::images_unchanged(const images::folder::ImageFolder& folder) const {
  const int directory = ::open(folder.directory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that cannot be opened counts as a change only if images were sent. With no files
  // the first loop never runs, so the invalid descriptor is not used.
  bool unchanged = directory >= 0 || files.empty();
  for (auto at = files.begin(); unchanged && at != files.end(); ++at) {
    struct stat status {};
    // With flags 0 a symbolic link is followed, so the size compared is that of its target.
    unchanged = ::fstatat(directory, at->first.c_str(), &status, 0) == 0 && S_ISREG(status.st_mode) &&
                static_cast<std::uint64_t>(status.st_size) == at->second;
  }
  if (directory >= 0) ::close(directory);
  for (auto at = missing.begin(); unchanged && at != missing.end(); ++at) {
    // A missing image counts as changed only once both lookups succeed; with just one of them it
    // is still missing.
    unchanged = !(folder.has(*at, false) && folder.has(*at, true));
  }
  return unchanged;
}

}  // namespace quillex::publish::published
