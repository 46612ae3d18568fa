#pragma once

// The search of this computer for collections of one format, as the application's catalogue of import
// formats ("import-formats.json" in its resource folder) tells for a platform: settings files of the other
// program that note the collections it opened, folders where collections usually lie, and name prefixes to
// pass over. Each place is looked at one level deep; what recognition accepts comes back named, dated and
// sorted as a file browser sorts. The search never fails: what it cannot read it passes over.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_source.hpp"
#include "json/value.hpp"
#include "services/services.hpp"

namespace quillex::import::search {

struct ImportFound {
  std::string path;
  std::string name;
  std::optional<std::int64_t> modified;

  bool operator==(const ImportFound&) const = default;
};

using Environment = std::map<std::string, std::string, std::less<>>;

// The catalogue's hints for one format and one platform.
struct Search {
  std::vector<std::string> settings;
  std::vector<std::string> settings_keys;
  std::vector<std::string> roots;
  std::vector<std::string> skip;
  std::vector<std::string> extensions;

  static std::optional<Search> of(const json::Value& catalogue, std::string_view format,
                                  std::string_view platform);
};

std::vector<ImportFound> import_find(Formats formats, std::string_view format, std::string_view platform,
                                     const std::string& resources, const Environment& environment,
                                     boundary::SettingsReader& reader);

std::vector<ImportFound> find(Formats formats, const Search& search, std::string_view format,
                              const Environment& environment, boundary::SettingsReader& reader);

// "~" and "%NAME%" expanded from the environment, backslashes made slashes; nothing when a name is missing.
std::optional<std::string> expanded(std::string_view path, const Environment& environment);

// The paths that a settings file notes under the keys: JSON, else what the reader makes JSON of, else
// `<key val="...">` elements of a text.
std::vector<std::string> noted_paths(std::string_view bytes, const std::vector<std::string>& keys,
                                     boundary::SettingsReader& reader);
void noted_in_json(const json::Value& value, const std::vector<std::string>& keys,
                   std::vector<std::string>& out);
std::vector<std::string> noted_in_text(std::string_view text, const std::vector<std::string>& keys);

// Names compared without case or accents, runs of digits by their value.
std::strong_ordering standard_order(std::string_view a, std::string_view b);

}  // namespace quillex::import::search
