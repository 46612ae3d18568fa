// The illustration catalogue and the picture an illustration id draws.
#include "Quillex5/model/illustrations/illustrations.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "QuillexCore/values/illustration_values.hpp"
#include "json/reader.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;

// Counted in bytes, not characters: 60 letters of two bytes each make 120 and are refused.
constexpr std::size_t longest_illustration_id = 100;

std::optional<std::vector<IllustrationEntry>> catalogue_of(std::string_view bytes) {
  const std::optional<json::Read> index = json::parse(bytes);
  const json::Read::Array* items = index ? index->as_array() : nullptr;
  if (!items) return std::nullopt;
  std::vector<IllustrationEntry> entries;
  for (const json::Read& item : *items) {
    const json::Read* id = item.get("id");
    const json::Read* name = item.get("name");
    // One bad entry refuses the whole index, so a partial catalogue is never shown. The null
    // checks come first because the last test dereferences the text.
    if (!id || !name || !id->as_string() || !name->as_string() || !is_plain_illustration_id(*id->as_string()))
      return std::nullopt;
    entries.push_back({*id->as_string(), *name->as_string()});
  }
  return entries;
}

}  // namespace

bool is_plain_illustration_id(std::string_view id) {
  if (id.empty() || id.size() > longest_illustration_id || id.front() == '.') return false;
  for (const char c : id) {
    // Plain `char` may be signed; without the cast, the bytes of an accented letter could be
    // negative and pass for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

Illustrations::Illustrations(std::string resources, std::string language)
    : resources_(std::move(resources)), language_(std::move(language)) {}

const std::vector<IllustrationEntry>& Illustrations::catalogue() const {
  if (catalogue_) return *catalogue_;
  // Set to an empty list before reading, so a failure is remembered too and later calls do not go
  // back to the disk.
  catalogue_.emplace();
  // The language is held to the rule for ids because it becomes a folder name in the path below.
  if (resources_.empty() || !is_plain_illustration_id(language_)) return *catalogue_;
  fs::path folder = fs::path(resources_) / "illustrations";
  if (language_ != "fr") folder /= language_;
  std::ifstream in(folder / "index.json", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // A file that did not open leaves the stream failed, and the empty list stands.
  if (in && !in.bad())
    if (auto read = catalogue_of(std::move(bytes).str())) catalogue_ = std::move(read);
  return *catalogue_;
}

std::optional<std::string> Illustrations::shown(const std::optional<std::string>& illustration) const {
  namespace reserved = core_services::Illustration;
  if (!illustration) return std::string(reserved::generic);
  if (*illustration == reserved::none || *illustration == reserved::covers) return std::nullopt;
  for (const IllustrationEntry& entry : catalogue())
    if (entry.id == *illustration) return entry.id;
  // The generic id is returned without looking it up, so an empty catalogue still gives an id to
  // draw.
  return std::string(reserved::generic);
}

std::optional<std::string> Illustrations::picture_file(std::string_view id) const {
  if (resources_.empty() || !is_plain_illustration_id(id)) return std::nullopt;
  // Only builds the path: the file may not exist, and the caller finds out on loading it.
  return (fs::path(resources_) / "illustrations" / (std::string(id) + ".png")).string();
}

}  // namespace quillex::app
