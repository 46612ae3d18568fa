/*
 * Records a site as a list of paths with sizes and digests, and compares two such records to find
 * what has to change. A manifest is built from the site in memory, written as canonical JSON and
 * read back from those bytes. Reading is all or nothing: one malformed entry or refused path makes
 * the whole manifest unreadable. The plan takes the fresh manifest and, when there is one, the
 * old, and works on paths and digests alone, touching no file.
 */
#include "site/manifest.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "fingerprint/fingerprint.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/schema.hpp"

namespace quillex::site::manifest {

namespace {

using Unreadable = std::unexpected<ManifestProblem>;

Unreadable unreadable() { return Unreadable(ManifestProblem{ManifestProblem::Kind::Unreadable}); }

// A whole number from 0, saturating at the largest unsigned 64-bit value.
std::optional<std::uint64_t> size_of(const json::Value* value) {
  const std::optional<double> number = value ? value->as_double() : std::nullopt;
  if (!number || *number < 0 || *number != std::floor(*number)) return std::nullopt;
  // The exact integer comes first because a double cannot hold every whole number above 2^53.
  if (const std::optional<std::uint64_t> exact = value->as_u64()) return exact;
  // This is 2^64: converting a double that large to 64 bits is undefined, so 1e30 gives the
  // largest value instead.
  if (*number >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(*number);
}

std::string text_or_empty(const json::Value& object, std::string_view key) {
  const json::Value* value = json::field(object, key);
  return value && value->is_string() ? *value->as_string() : std::string();
}

}  // namespace

bool is_safe(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find_first_of("\\:") != std::string_view::npos)
    return false;
  // Walks the segments between slashes: "a/b" passes, while "a//b", "a/" and "a/../b" are refused.
  // At the last segment `end` is npos, and substr cuts the oversized length to what remains.
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find('/', start);
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::string hexadecimal(std::string_view bytes) { return fingerprint::sha256(bytes); }

Manifest Manifest::of(const files::Site& site, std::string generator, std::string written_at) {
  Manifest manifest{std::move(generator), std::move(written_at), {}, {}};
  for (const files::SiteFile& file : site.files) {
    manifest.files[file.path] =
        Entry{file.sha256.empty() ? hexadecimal(file.bytes) : file.sha256, file.bytes.size()};
  }
  // Images get a size but no digest, as their bytes are not read here. One whose size cannot be
  // had is left out of the manifest.
  for (const files::SiteImage& image : site.images) {
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(image.source, failed);
    if (!failed) manifest.files[image.path] = Entry{std::nullopt, size};
  }
  return manifest;
}

std::string Manifest::bytes() const {
  json::Array erased;
  for (const std::string& path : erase) erased.emplace_back(path);
  json::Object listed;
  for (const auto& [path, entry] : files) {
    json::Object member{{"size", entry.size}};
    if (entry.sha256) member.emplace("sha256", *entry.sha256);
    listed.emplace(path, json::Value(std::move(member)));
  }
  return json::canonical(json::object({{"erase", json::Value(std::move(erased))},
                                       {"files", json::Value(std::move(listed))},
                                       {"format", 1},
                                       {"generator", generator},
                                       {"writtenAt", written_at}}));
}

std::expected<Manifest, ManifestProblem> Manifest::read(std::string_view bytes) {
  const std::optional<json::Value> file = json::decode(bytes);
  if (!file || !file->is_object()) return unreadable();
  const json::Value* format = json::field(*file, "format");
  const std::optional<double> number = format ? format->as_double() : std::nullopt;
  if (!number || *number != std::floor(*number) || *number < 1) return unreadable();
  // Decided before the other fields are looked at, so a newer format may have another shape.
  // Format 2 gives Newer with 2, while 0 and 1.5 are unreadable. `size_of` has a value here, the
  // number being whole and at least 1.
  if (*number > 1) return Unreadable(ManifestProblem{ManifestProblem::Kind::Newer, *size_of(format)});

  Manifest manifest;
  const json::Value* listed = json::field(*file, "files");
  if (!listed || !listed->is_object()) return unreadable();
  for (const auto& [path, member] : *listed->as_object()) {
    if (!member.is_object() || !is_safe(path)) return unreadable();
    const std::optional<std::uint64_t> size = size_of(json::field(member, "size"));
    if (!size) return unreadable();
    const json::Value* digest = json::field(member, "sha256");
    manifest.files[path] =
        Entry{digest && digest->is_string() ? std::optional(*digest->as_string()) : std::nullopt, *size};
  }
  // A manifest without "erase" is accepted and leaves the list empty.
  if (const json::Value* erase = json::field(*file, "erase")) {
    if (!erase->is_array()) return unreadable();
    manifest.erase = model::schema::texts_of(erase);
    if (!std::all_of(manifest.erase.begin(), manifest.erase.end(),
                     [](const auto& p) { return is_safe(p); })) {
      return unreadable();
    }
  }
  manifest.generator = text_or_empty(*file, "generator");
  manifest.written_at = text_or_empty(*file, "writtenAt");
  return manifest;
}

ManifestPlan Manifest::plan(const Manifest& fresh, const std::optional<Manifest>& old) {
  ManifestPlan plan;
  for (const auto& [path, entry] : fresh.files) {
    const Entry* before = nullptr;
    if (old) {
      const auto found = old->files.find(path);
      if (found != old->files.end()) before = &found->second;
    }
    // An entry without a digest, such as an image, is sent only when its path is new. Sizes are
    // not compared.
    if (!before || (entry.sha256 && before->sha256 != entry.sha256)) plan.send.push_back(path);
  }
  if (!old) return plan;
  // The set sorts the paths and drops duplicates between the old files and the old erase list.
  // With old files a and b, old erase c and fresh files a and c, only b is erased, and c is sent.
  std::set<std::string> erased;
  auto consider = [&](const std::string& path) {
    if (!fresh.files.contains(path) && path != manifest_file) erased.insert(path);
  };
  for (const auto& [path, entry] : old->files) consider(path);
  for (const std::string& path : old->erase) consider(path);
  plan.erase.assign(erased.begin(), erased.end());
  return plan;
}

}  // namespace quillex::site::manifest
