/*
 * Builds, writes and reads the manifest of an archive. On the way out, make starts a manifest, the
 * counts and parts are filled in from outside, and canonical turns the result of json into text.
 * On the way in, from_json gives either a whole Manifest or a single problem. The keys and kind
 * names that json writes are those from_json looks for, so the two must change together.
 * ArchiveManifest::from then makes the flat copy for the application.
 */
#include "archive/manifest.hpp"

#include <cmath>
#include <limits>
#include <set>

#include "archive/format.hpp"
#include "images/names.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "platform_text/characters.hpp"

namespace quillex::archive::manifest {

namespace {

using Kind = ArchiveProblem::Kind;

// A finite whole number in the signed 64-bit range, saturated at its ends.
std::optional<std::int64_t> integer_of(const json::Value* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double number = value->as_number()->to_double();
  constexpr double two_63 = 9223372036854775808.0;
  // 2^63 is exact as a double while 2^63 - 1 is not, hence the strict upper bound; -2^63 itself is
  // allowed. The test must precede the cast, which is undefined outside the range. 3.0 gives 3;
  // 3.5, infinity and 2^63 give nothing.
  if (!std::isfinite(number) || number < -two_63 || number >= two_63 || std::trunc(number) != number) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(number);
}

// A count that is missing, fractional or out of range reads as 0 and does not refuse the manifest.
std::int64_t count_of(const json::Value& object, std::string_view key) {
  return integer_of(object.find(key)).value_or(0);
}

std::string text_or_empty(const json::Value& object, std::string_view key) {
  return json::text_at(object, key).value_or("");
}

// The count passes through a double, which holds whole numbers exactly up to 2^53.
json::Value count_value(std::int64_t count) { return json::number(static_cast<double>(count)); }

}  // namespace

Manifest Manifest::make(std::string exported_at, std::string platform, std::string app_version,
                        json::Object collection) {
  Manifest made;
  // Stamps the version from the embedded description; a manifest that was read keeps the version
  // found in its text.
  made.version = format::constants().version;
  made.exported_at = std::move(exported_at);
  made.platform = std::move(platform);
  made.app_version = std::move(app_version);
  made.collection = std::move(collection);
  return made;
}

// Works on its own copy of the line. A key that is absent is passed over, so a line already
// stripped comes back unchanged.
json::Object Manifest::collection_fields(json::Object line) {
  for (std::string_view key : {"rank", "updatedAt", "updatedBy"}) {
    if (auto found = line.find(key); found != line.end()) line.erase(found);
  }
  return line;
}

ArchiveResult<Manifest> Manifest::from_json(std::string_view text) {
  const auto problem = [](Kind kind) { return std::unexpected(ArchiveProblem::of(kind)); };
  auto root = json::decode(text);
  // Text that is not a JSON object counts as incomplete; NotAnArchive is kept for an object whose
  // "format" is missing or different.
  if (!root || !root->is_object()) return problem(Kind::Incomplete);
  const json::Value* format = root->find("format");
  if (format == nullptr || !format->is_string() ||
      !platform_text::equal(*format->as_string(), format::constants().format)) {
    return problem(Kind::NotAnArchive);
  }
  // The version is judged before the members below, so a manifest of a later version is reported
  // as newer even if its layout has changed. 0 and 1.5 are incomplete, and one above the current
  // version is newer.
  auto version = integer_of(root->find("version"));
  if (!version || *version < 1) return problem(Kind::Incomplete);
  if (*version > format::constants().version) return problem(Kind::NewerVersion);

  const json::Value* exported_at = root->find("exportedAt");
  const json::Value* app = root->find("app");
  const json::Value* collection = root->find("collection");
  const json::Value* counts = root->find("counts");
  const json::Value* parts = root->find("parts");
  // Settles the type of each member once; the code below dereferences as_array, as_object and
  // as_string without asking again.
  if (exported_at == nullptr || !exported_at->is_string() || app == nullptr || !app->is_object() ||
      collection == nullptr || !collection->is_object() || counts == nullptr || !counts->is_object() ||
      parts == nullptr || !parts->is_array()) {
    return problem(Kind::Incomplete);
  }

  Manifest read;
  read.version = *version;
  // Each part is read once: a path listed twice would make a small archive cost its reader many times its
  // size (part paths are ASCII, so bytes compare them).
  std::set<std::string, std::less<>> paths;
  for (const json::Value& element : *parts->as_array()) {
    auto path = json::text_at(element, "path");
    auto kind = json::text_at(element, "kind");
    auto sha256 = json::text_at(element, "sha256");
    // The order of the tests matters: the optionals are checked before they are dereferenced, and
    // the path enters the set last. The set keeps a copy, so the path can be moved into the part
    // afterwards.
    if (!path || !kind || !sha256 || !format::is_part_entry(*path) ||
        (*kind != "cards" && *kind != "structure") || !paths.insert(*path).second) {
      return problem(Kind::Incomplete);
    }
    read.parts.push_back({std::move(*path),
                          *kind == "cards" ? ArchivePartKind::Cards : ArchivePartKind::Structure,
                          std::move(*sha256), count_of(element, "lines"), count_of(element, "cards")});
  }
  // This member is optional, and entries that are no image names are skipped without refusing the
  // manifest.
  if (const json::Value* missing = root->find("imagesMissing"); missing && missing->is_array()) {
    for (const json::Value& name : *missing->as_array()) {
      if (const std::string* text = name.as_string(); text && images::is_name(*text)) {
        read.images_missing.push_back(*text);
      }
    }
  }
  read.platform = text_or_empty(*app, "platform");
  read.app_version = text_or_empty(*app, "version");
  read.collection = *collection->as_object();
  // Matched by position to the members of ArchiveCounts. All six have the same type, so a wrong
  // order would compile and mix up the counts.
  read.counts = {count_of(*counts, "cards"), count_of(*counts, "trashedCards"), count_of(*counts, "values"),
                 count_of(*counts, "items"), count_of(*counts, "listMembers"),  count_of(*counts, "images")};
  read.exported_at = *exported_at->as_string();
  return read;
}

json::Value Manifest::json() const {
  json::Array part_values;
  part_values.reserve(parts.size());
  for (const ArchivePart& part : parts) {
    // The kind is written as one of the two words that from_json accepts; a further kind would
    // need a word on both sides.
    part_values.push_back(json::object({{"cards", count_value(part.cards)},
                                        {"kind", part.kind == ArchivePartKind::Cards ? "cards" : "structure"},
                                        {"lines", count_value(part.lines)},
                                        {"path", part.path},
                                        {"sha256", part.sha256}}));
  }
  json::Object root;
  root.emplace("app", json::object({{"platform", platform}, {"version", app_version}}));
  root.emplace("collection", collection);
  root.emplace("counts", json::object({{"cards", count_value(counts.cards)},
                                       {"images", count_value(counts.images)},
                                       {"items", count_value(counts.items)},
                                       {"listMembers", count_value(counts.list_members)},
                                       {"trashedCards", count_value(counts.trashed_cards)},
                                       {"values", count_value(counts.values)}}));
  root.emplace("exportedAt", exported_at);
  root.emplace("format", format::constants().format);
  // An empty list is left out altogether. Reading takes a missing member as an empty list, so
  // writing again gives the same text.
  if (!images_missing.empty()) {
    root.emplace("imagesMissing", json::Array(images_missing.begin(), images_missing.end()));
  }
  root.emplace("parts", std::move(part_values));
  // Writes the manifest's own version, not the current one, so an older manifest read and written
  // again keeps its number. The format can come from the constants because from_json accepts no
  // other.
  root.emplace("version", count_value(version));
  return json::Value(std::move(root));
}

std::string Manifest::canonical() const { return json::canonical(json()); }

std::string Manifest::name() const {
  auto found = collection.find("name");
  // A collection without a text "name" gives an empty string, not a failure.
  if (found == collection.end() || !found->second.is_string()) return {};
  return *found->second.as_string();
}

}  // namespace quillex::archive::manifest

namespace quillex::archive {

ArchiveManifest ArchiveManifest::from(const manifest::Manifest& manifest) {
  // Filled by position in the order ArchiveManifest declares. The collection becomes canonical
  // text, so comparing two of these values compares the collections as strings.
  return {manifest.version,
          manifest.exported_at,
          manifest.platform,
          manifest.app_version,
          json::canonical(json::Value(manifest.collection)),
          manifest.name(),
          manifest.counts,
          manifest.parts,
          manifest.images_missing};
}

}  // namespace quillex::archive
