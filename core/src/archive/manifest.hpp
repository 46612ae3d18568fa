#pragma once

// The manifest of an archive, its last entry "manifest.json": its format and version, who wrote it and when,
// the collection's own line, the counts the import checks again, the parts with their digests, and the
// images left out. Written as canonical JSON; reading a written manifest gives back the same text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/problem.hpp"
#include "json/value.hpp"

namespace quillex::archive {

struct ArchiveCounts {
  std::int64_t cards = 0;
  std::int64_t trashed_cards = 0;
  std::int64_t values = 0;
  std::int64_t items = 0;
  std::int64_t list_members = 0;
  std::int64_t images = 0;

  bool operator==(const ArchiveCounts&) const = default;
};

enum class ArchivePartKind { Structure, Cards };

struct ArchivePart {
  std::string path;
  ArchivePartKind kind = ArchivePartKind::Structure;
  std::string sha256;
  std::int64_t lines = 0;
  std::int64_t cards = 0;

  bool operator==(const ArchivePart&) const = default;
};

}  // namespace quillex::archive

namespace quillex::archive::manifest {

struct Manifest {
  std::int64_t version = 0;
  std::string exported_at;
  std::string platform;
  std::string app_version;
  json::Object collection;
  ArchiveCounts counts;
  std::vector<ArchivePart> parts;
  std::vector<std::string> images_missing;

  // A manifest of the current version, without parts, missing images or counts.
  static Manifest make(std::string exported_at, std::string platform, std::string app_version,
                       json::Object collection);
  // Every member of the collection's line but its marks and its rank.
  static json::Object collection_fields(json::Object line);
  // Refuses with `NotAnArchive`, `Incomplete` (a part's path listed twice among them) or `NewerVersion`.
  static ArchiveResult<Manifest> from_json(std::string_view text);

  json::Value json() const;
  std::string canonical() const;
  // The collection's "name" when it is a text, else empty.
  std::string name() const;
};

}  // namespace quillex::archive::manifest

namespace quillex::archive {

// What the application receives of a manifest: the collection as its canonical text, and its name.
struct ArchiveManifest {
  std::int64_t version = 0;
  std::string exported_at;
  std::string platform;
  std::string app_version;
  std::string collection;
  std::string name;
  ArchiveCounts counts;
  std::vector<ArchivePart> parts;
  std::vector<std::string> images_missing;

  static ArchiveManifest from(const manifest::Manifest& manifest);

  bool operator==(const ArchiveManifest&) const = default;
};

}  // namespace quillex::archive
