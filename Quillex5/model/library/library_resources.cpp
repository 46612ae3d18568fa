/*
 * Finds the collection models, their images and the illustrations in the resources folder,
 * according to the interface language. The constructor reads the catalogue and the models index
 * once and keeps them. The lookups that may return nothing check the disk at each call, and
 * model_path() also asks for the language again.
 */
#include "Quillex5/model/library/library_resources.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Quillex5/model/language/app_language.hpp"
#include "json/reader.hpp"

namespace quillex::app {

namespace fs = std::filesystem;
using ModelEntry = AppLibrary::ModelEntry;

namespace {

// A missing key and a value that is not text both give nothing, so callers cannot tell them apart.
std::optional<std::string> text_at(const json::Read& object, std::string_view key) {
  const json::Read* member = object.get(key);
  const std::string* text = member ? member->as_string() : nullptr;
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// One entry of the models index; nothing when a known key has the wrong type or "id" or "name" is missing.
std::optional<ModelEntry> model_entry(const json::Read& item) {
  if (!item.as_object()) return std::nullopt;
  ModelEntry entry;
  const std::optional<std::string> id = text_at(item, "id");
  const std::optional<std::string> name = text_at(item, "name");
  if (!id || !name) return std::nullopt;
  entry.id = *id;
  entry.name = *name;
  // An absent or null list leaves families unset, while an empty list gives a set but empty one.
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
    // The round trip through an integer accepts whole numbers only: 12.0 reads as 12, while 12.5
    // becomes 12, differs, and rejects the entry.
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
  // An empty file marks the output stream as failed, not the input, so it reads as empty text
  // rather than as a failure.
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

// The models folder of the interface language.
fs::path models_folder(const std::string& resources) {
  fs::path folder = fs::path(resources) / "models";
  // French sits at the root of the folder: "fr" gives models, "de" gives models/de.
  if (const std::string language = AppLanguage::current(); language != "fr") folder /= language;
  return folder;
}

// The models of the index; none when it is missing, is no list or holds an entry that does not read.
std::vector<ModelEntry> read_models(const std::string& resources) {
  const std::optional<std::string> bytes = read_file(models_folder(resources) / "index.json");
  const std::optional<json::Read> index = bytes ? json::parse(*bytes) : std::nullopt;
  const json::Read::Array* items = index ? index->as_array() : nullptr;
  std::vector<ModelEntry> entries;
  for (const json::Read& item : items ? *items : json::Read::Array{}) {
    std::optional<ModelEntry> entry = model_entry(item);
    // One bad entry drops those already read too, so the list is either whole or empty.
    if (!entry) return {};
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace

// The fields are initialised in the order the class declares them. folder_ must stay first there,
// because the two others read it and the parameter has been moved from by then.
LibraryResources::LibraryResources(std::string folder)
    : folder_(std::move(folder)),
      illustrations_(folder_, AppLanguage::current()),
      models_(read_models(folder_)) {}

std::optional<std::string> LibraryResources::model_path(const std::string& model) const {
  // A model id names a file: one that could leave the models folder is no model.
  if (model.empty() || model.find_first_of("/\\") != std::string::npos || model.starts_with('.'))
    return std::nullopt;
  const fs::path file = models_folder(folder_) / (model + ".json");
  // With an error code the check does not throw on a file system error; a path that cannot be
  // examined counts as missing.
  std::error_code unknown;
  if (!fs::is_regular_file(file, unknown)) return std::nullopt;
  return file.string();
}

std::optional<std::string> LibraryResources::model_images_path() const {
  // The sample images are shared by all languages, so no language folder is added here.
  const fs::path folder = fs::path(folder_) / "models" / "images";
  std::error_code unknown;
  if (!fs::is_directory(folder, unknown)) return std::nullopt;
  return folder.string();
}

std::optional<std::string> LibraryResources::folder() const {
  std::error_code unknown;
  if (folder_.empty() || !fs::is_directory(folder_, unknown)) return std::nullopt;
  return folder_;
}

// Only joins the names; whether anything exists there is left to the caller.
std::string LibraryResources::place(std::string_view name) const {
  return (fs::path(folder_) / name).string();
}

}  // namespace quillex::app
