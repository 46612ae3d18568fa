/*
 * Looks on this computer for collections of one import format and returns them recognized, named
 * and sorted. import_find reads the catalogue, Search::of picks the hints for the format and
 * platform, and find does the work in two phases. It first gathers places and candidate paths from
 * the settings files and the root folders, then normalizes, deduplicates, filters and recognizes
 * the candidates before sorting them. No state outlives a call, and an unreadable file, an unset
 * variable or an unlistable folder just leaves out its share of the results.
 */
#include "import/search.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unordered_set>

#include "json/reader.hpp"
#include "model/folding.hpp"
#include "platform_text/paths.hpp"
#include "platform_text/unicode.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::import::search {

namespace {

// 16 MiB, the cap for a settings file and for the catalogue itself.
constexpr std::uint64_t settings_limit = 16ULL << 20;

// A null pointer or a value that is no array gives an empty list, and items that are not strings
// are dropped, so callers can pass the result of a field lookup unchecked.
std::vector<std::string> texts_of(const json::Value* array) {
  std::vector<std::string> out;
  if (!array || !array->as_array()) return out;
  for (const json::Value& item : *array->as_array()) {
    if (const std::string* text = item.as_string()) out.push_back(*text);
  }
  return out;
}

// Uses stat, which follows links, so a linked settings file is still read. The regular-file test
// comes before the open because opening a FIFO would wait for a writer.
std::optional<std::string> read_whole(const std::filesystem::path& path, std::uint64_t limit) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(status.st_size) > limit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The size is tested again because the file may have grown between stat and the read.
  if (in.bad() || bytes.size() > limit) return std::nullopt;
  return bytes;
}

struct Entry {
  std::filesystem::path path;
  bool folder = false;
};

// The visible entries of a folder, in listing order; nothing for a folder that cannot be listed.
std::vector<Entry> folder_entries(const std::filesystem::path& folder) {
  std::vector<Entry> out;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return out;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    // A listing that breaks off midway keeps the entries gathered so far.
    if (error) break;
    const std::string name = platform_text::utf8_lossy_text(it->path().filename().native());
    if (name.starts_with('.')) continue;
    std::error_code type_error;
    // symlink_status does not follow links, so a link to a folder counts as a plain entry here;
    // find drops links later with lstat.
    const bool folder_kind = it->symlink_status(type_error).type() == std::filesystem::file_type::directory;
    out.push_back({it->path(), !type_error && folder_kind});
  }
  return out;
}

// Drops "." parts and lets ".." take away the part before it, without touching the disk.
std::filesystem::path lexically_normal(const std::filesystem::path& path) {
  // For example "/a/./b/../c/" becomes "/a/c". The empty part that a trailing slash leaves is
  // dropped too, so "/a/c/" and "/a/c" end up as one path, which the duplicate check in find
  // relies on. A ".." with nothing before it is ignored.
  std::vector<std::filesystem::path> parts;
  bool rooted = false;
  for (const auto& part : path) {
    if (part == "/") {
      rooted = true;
    } else if (part == "." || part.empty()) {
      continue;
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  std::filesystem::path out = rooted ? "/" : "";
  for (const auto& part : parts) out /= part;
  return out;
}

// Decides word boundaries for noted_in_text: alphabetic characters and the number categories
// count. Values from kRawByteBase up are turned away before the Unicode lookups.
bool alphanumeric(char32_t c) {
  using platform_text::unicode::GeneralCategory;
  if (c >= platform_text::utf8::kRawByteBase) return false;
  const auto g = platform_text::unicode::general_category(c);
  return platform_text::unicode::is_alphabetic(c) || g == GeneralCategory::Nd || g == GeneralCategory::Nl ||
         g == GeneralCategory::No;
}

char32_t scalar_at(std::string_view text, std::size_t at) {
  return platform_text::utf8::decode(text, at).scalar;
}

// The character that ends just before `at`, which must be greater than 0. It steps back over UTF-8
// continuation bytes (10xxxxxx): with "é" stored as C3 A9 and `at` 2, it passes A9 and decodes
// from C3.
char32_t scalar_before(std::string_view text, std::size_t at) {
  std::size_t start = at - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return scalar_at(text, start);
}

// Makes one pass per entity, and "&amp;" must stay last: "&amp;lt;" then becomes the literal
// "&lt;", whereas replacing it first would turn the same text into "<". Numeric references stay as
// they are.
std::string unescaped(std::string value) {
  for (auto [from, to] :
       {std::pair{"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    std::string out;
    const std::string_view f = from;
    for (std::size_t at = 0;;) {
      const std::size_t found = value.find(f, at);
      out.append(value, at, found == std::string::npos ? std::string::npos : found - at);
      if (found == std::string::npos) break;
      out += to;
      at = found + f.size();
    }
    value = std::move(out);
  }
  return value;
}

}  // namespace

// The first entry with the wanted id decides: if it has no hints object for the platform, the
// result is empty and later entries are not tried.
std::optional<Search> Search::of(const json::Value& catalogue, std::string_view format,
                                 std::string_view platform) {
  const json::Value* formats = json::field(catalogue, "formats");
  if (!formats || !formats->as_array()) return std::nullopt;
  for (const json::Value& entry : *formats->as_array()) {
    const json::Value* id = json::field(entry, "id");
    if (!id || !id->as_string() || *id->as_string() != format) continue;
    const json::Value* search = json::field(entry, "search");
    const json::Value* hints = search ? json::field(*search, platform) : nullptr;
    if (!hints || !hints->as_object()) return std::nullopt;
    const json::Value* choose = json::field(entry, "choose");
    // The values follow the member order of Search. All five are lists of strings, so a swapped
    // pair would still compile. The extensions come from the entry's "choose" and not from the
    // platform's hints, so they are the same on every platform.
    return Search{texts_of(json::field(*hints, "settings")), texts_of(json::field(*hints, "settingsKeys")),
                  texts_of(json::field(*hints, "roots")), texts_of(json::field(*hints, "skip")),
                  texts_of(choose ? json::field(*choose, "extensions") : nullptr)};
  }
  return std::nullopt;
}

std::optional<std::string> expanded(std::string_view path, const Environment& environment) {
  std::string out(path);
  // Only a lone "~" or a leading "~/" stands for the home folder; "~name" is left as it is. With
  // HOME "/home/u", "~/x" becomes "/home/u" plus "/x".
  if (out == "~" || out.starts_with("~/")) {
    const auto home = environment.find("HOME");
    if (home == environment.end() || home->second.empty()) return std::nullopt;
    out = home->second + out.substr(1);
  }
  for (std::size_t at = 0;;) {
    const std::size_t open = out.find('%', at);
    if (open == std::string::npos) break;
    const std::size_t close = out.find('%', open + 1);
    // A "%" without a partner is kept as ordinary text.
    if (close == std::string::npos) break;
    const auto value = environment.find(std::string_view(out).substr(open + 1, close - open - 1));
    if (value == environment.end() || value->second.empty()) return std::nullopt;
    out.replace(open, close - open + 1, value->second);
    // Continues behind the inserted value, so a "%" inside a variable's value is not expanded
    // again and the loop cannot run on its own output.
    at = open + value->second.size();
  }
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Walks the whole tree and appends to `out`. A matching key counts when its value is a nonempty
// string; when it holds an object or array, the walk goes on inside. A bare string in an array
// adds nothing, because it is a member's key that has to match.
void noted_in_json(const json::Value& value, const std::vector<std::string>& keys,
                   std::vector<std::string>& out) {
  if (const json::Array* items = value.as_array()) {
    for (const json::Value& item : *items) noted_in_json(item, keys, out);
  } else if (const json::Object* members = value.as_object()) {
    // The object's keys are kept sorted by their bytes.
    for (const auto& [key, member] : *members) {
      const std::string* text = member.as_string();
      if (text && !text->empty() && std::find(keys.begin(), keys.end(), key) != keys.end()) {
        out.push_back(*text);
      } else {
        noted_in_json(member, keys, out);
      }
    }
  }
}

// Scans for the elements without parsing the markup. Results come grouped by key in the order of
// `keys`, and within a key in text order. For the key "Last", `<Last val="/a&amp;b">` yields
// "/a&b".
std::vector<std::string> noted_in_text(std::string_view text, const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  for (const std::string& key : keys) {
    const std::string pattern = "<" + key;
    for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at)) {
      at += pattern.size();
      if (at < text.size()) {
        const char32_t next = scalar_at(text, at);
        // The name must end here, or the key "path" would also match "<pathList". The scan goes on
        // from `at`, which already lies behind the match, so it moves forward each time.
        if (next == U'_' || alphanumeric(next)) continue;
      }
      const std::size_t end = text.find('>', at);
      const std::string_view tag = text.substr(at, end == std::string_view::npos ? text.npos : end - at);
      std::size_t value_at = std::string_view::npos;
      for (std::size_t found = tag.find("val=\""); found != std::string_view::npos;
           found = tag.find("val=\"", found + 1)) {
        // At the very start of the tag there is no character before the match, and scalar_before
        // needs one.
        if (found == 0) {
          value_at = found;
          break;
        }
        const char32_t before = scalar_before(tag, found);
        // Passes over attributes that merely end in "val", such as `interval="5"`.
        if (before != U'_' && !alphanumeric(before)) {
          value_at = found;
          break;
        }
      }
      if (value_at == std::string_view::npos) continue;
      // 5 is the length of `val="`, so `start` is the first byte of the value.
      const std::size_t start = value_at + 5;
      const std::size_t close = tag.find('"', start);
      if (close == std::string_view::npos) continue;
      std::string value = unescaped(std::string(tag.substr(start, close - start)));
      if (!value.empty()) out.push_back(std::move(value));
    }
  }
  return out;
}

// A lone JSON string or number is not taken as settings; it goes on to the text scan. The reader
// is asked only when the bytes do not decode as JSON at all.
std::vector<std::string> noted_paths(std::string_view bytes, const std::vector<std::string>& keys,
                                     boundary::SettingsReader& reader) {
  std::vector<std::string> out;
  const auto structured = [](const json::Value& value) { return value.is_array() || value.is_object(); };
  if (auto value = json::decode(bytes)) {
    if (structured(*value)) {
      noted_in_json(*value, keys, out);
      return out;
    }
  } else if (auto answer = reader.as_json(bytes)) {
    if (auto value = json::decode(*answer); value && structured(*value)) {
      noted_in_json(*value, keys, out);
      return out;
    }
  }
  if (auto text = platform_text::utf8_text(bytes)) return noted_in_text(*text, keys);
  // Bytes that utf8_text does not accept are read as Latin-1, each byte being the code point of
  // the same value. From 0x80 up that takes two UTF-8 bytes: 0xE9 becomes C3 A9. The scan
  // therefore gets valid UTF-8 here.
  std::string latin;
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    if (b < 0x80) {
      latin += byte;
    } else {
      latin += static_cast<char>(0xC0 | (b >> 6));
      latin += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return noted_in_text(latin, keys);
}

// Walks both folded names side by side, comparing a run of digits as one number wherever both have
// a digit, and single characters elsewhere. Different names can compare equal, such as "a7" and
// "A07", so a caller that needs a fixed order must break ties itself.
std::strong_ordering standard_order(std::string_view a, std::string_view b) {
  const std::string x = model::folding::fold(a);
  const std::string y = model::folding::fold(b);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < x.size() && j < y.size()) {
    if (digit(x[i]) && digit(y[j])) {
      // Moves `at` past the digits and returns them without leading zeros. A run of zeros gives an
      // empty view, so "0" equals "00" and comes before "1".
      const auto run = [&](const std::string& s, std::size_t& at) {
        const std::size_t start = at;
        while (at < s.size() && digit(s[at])) ++at;
        std::string_view digits(s.data() + start, at - start);
        const std::size_t first = digits.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : digits.substr(first);
      };
      const std::string_view p = run(x, i);
      const std::string_view q = run(y, j);
      // Without leading zeros the longer run is the larger number, so "9" comes before "10".
      // Comparing text instead of converting it means that no run is too long.
      if (p.size() != q.size()) return p.size() <=> q.size();
      if (const auto order = p.compare(q); order != 0) return order <=> 0;
      continue;
    }
    const auto c = platform_text::utf8::decode(x, i);
    const auto d = platform_text::utf8::decode(y, j);
    if (c.scalar != d.scalar) return c.scalar <=> d.scalar;
    i += c.length;
    j += d.length;
  }
  // Here at least one name is used up. The one with something left comes later, so "deck" precedes
  // "deck 2"; if both are used up they are equal.
  return (x.size() - i == 0 ? 0 : 1) <=> (y.size() - j == 0 ? 0 : 1);
}

// `places` are folders to list one level deep, `candidates` are paths to be judged themselves.
// Both may hold duplicates and paths that do not exist until the second half sorts them out.
std::vector<ImportFound> find(Formats formats, const Search& search, std::string_view format,
                              const Environment& environment, boundary::SettingsReader& reader) {
  std::vector<std::filesystem::path> places;
  std::vector<std::filesystem::path> candidates;
  for (const std::string& entry : search.settings) {
    const auto path = expanded(entry, environment);
    if (!path) continue;
    const auto bytes = read_whole(*path, settings_limit);
    if (!bytes) continue;
    for (const std::string& noted : noted_paths(*bytes, search.settings_keys, reader)) {
      // A noted name such as "db" is passed over, since it would be resolved against this
      // process's working folder.
      if (noted.empty() || !(noted.starts_with('/') || noted.find(':') != std::string::npos)) continue;
      const std::filesystem::path path_noted(noted);
      // A noted path is tried as a folder, through its parent for its neighbours, and as a
      // collection itself. "/u/Cards/a.db" thus also brings in the other files of "/u/Cards". The
      // test below keeps "/" from being added again as its own parent.
      places.push_back(path_noted);
      if (path_noted.has_relative_path() && path_noted.has_parent_path())
        places.push_back(path_noted.parent_path());
      candidates.push_back(path_noted);
    }
  }
  for (const std::string& entry : search.roots) {
    const auto path = expanded(entry, environment);
    if (!path) continue;
    std::filesystem::path root(*path);
    const std::string last = root.filename().native();
    // A "*" has a meaning only at the end of the last part: "/u/Docs/Deck*" stands for the visible
    // folders in "/u/Docs" whose folded names start with "deck". The matches become places to
    // list, not candidates.
    if (!last.empty() && last.ends_with('*')) {
      if (!root.has_relative_path() || !root.has_parent_path()) continue;
      const std::string prefix =
          model::folding::fold(platform_text::utf8_lossy_text(last.substr(0, last.size() - 1)));
      for (const Entry& found : folder_entries(root.parent_path())) {
        const std::string name =
            model::folding::fold(platform_text::utf8_lossy_text(found.path.filename().native()));
        if (found.folder && name.starts_with(prefix)) places.push_back(found.path);
      }
    } else {
      places.push_back(root);
    }
  }
  for (const auto& place : places) {
    for (const Entry& found : folder_entries(place)) {
      // Files must have one of the listed extensions, which are expected in lower case and without
      // the dot. Folders pass without this test and are left to recognition, and so are the paths
      // noted in settings.
      if (!found.folder) {
        std::string extension = found.path.extension().native();
        if (extension.empty()) continue;
        extension.erase(0, 1);
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::find(search.extensions.begin(), search.extensions.end(), extension) ==
            search.extensions.end())
          continue;
      }
      candidates.push_back(found.path);
    }
  }

  std::vector<ImportFound> out;
  std::unordered_set<std::string> seen;
  for (const auto& candidate : candidates) {
    const std::filesystem::path normal = lexically_normal(candidate);
    if (!normal.has_filename()) continue;
    const std::string name = platform_text::utf8_lossy_text(normal.filename().native());
    // A collection reached both through settings and through a root is listed once. The path is
    // remembered before the remaining tests, so a rejected one is not examined again.
    if (!seen.insert(normal.native()).second) continue;
    // Skip prefixes are compared byte for byte, so case matters here.
    if (std::any_of(search.skip.begin(), search.skip.end(), [&](const std::string& prefix) {
          return normal.filename().native().starts_with(prefix);
        })) {
      continue;
    }
    // folder_entries already leaves out hidden names, but paths noted in settings have not gone
    // through it.
    if (name.starts_with('.')) continue;
    struct stat status {};
    // Drops links as well as noted paths that are gone. The path must be normalized first: with a
    // trailing slash, lstat would follow the link.
    if (::lstat(normal.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) continue;
    const std::string text = platform_text::utf8_lossy_text(normal.native());
    if (!import_recognizes(formats, format, text)) continue;
    out.push_back(
        {text, import_collection_name(formats, format, text), import_modified(formats, format, text)});
  }
  // Names that compare equal are ordered by path, so their order does not depend on how the folder
  // was listed.
  std::stable_sort(out.begin(), out.end(), [](const ImportFound& a, const ImportFound& b) {
    const auto order = standard_order(a.name, b.name);
    if (order != 0) return order < 0;
    return a.path < b.path;
  });
  return out;
}

// A missing or malformed catalogue and a format without hints for the platform give an empty list,
// just as a search without results does.
std::vector<ImportFound> import_find(Formats formats, std::string_view format, std::string_view platform,
                                     const std::string& resources, const Environment& environment,
                                     boundary::SettingsReader& reader) {
  const auto bytes = read_whole(std::filesystem::path(resources) / "import-formats.json", settings_limit);
  if (!bytes) return {};
  const auto catalogue = json::decode(*bytes);
  if (!catalogue) return {};
  const auto search = Search::of(*catalogue, format, platform);
  if (!search) return {};
  return find(formats, *search, format, environment, reader);
}

}  // namespace quillex::import::search
