#pragma once

// What names and recognises a collection archive: its constants (from the embedded archive description),
// the names of its entries, the file name proposed for a collection, and the test of a file's first bytes.
//
// The container: a ZIP whose first entry, "quillex-collection.txt" at offset 0, stored and without extra
// field, holds the media type; then the parts "lines/000001.json"…, the images "images/<sha256>.jpg" in
// ascending order of their names, and "manifest.json" last.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillex::archive {

// What names an archive, and its sizes.
struct ArchiveConstants {
  std::string extension;
  std::string uniform_type;
  std::string media_type;
  std::string signature_entry;
  std::string format;
  std::int64_t current_version = 0;
  std::uint64_t head_bytes = 0;
  std::uint64_t part_bytes = 0;

  bool operator==(const ArchiveConstants&) const = default;
};

ArchiveConstants archive_constants();
std::string archive_name_of(std::string_view collection);
std::string archive_file_name(std::string_view name);
bool archive_fits(std::uint64_t bytes, std::string_view file_system);
bool archive_has_signature(std::string_view head);

}  // namespace quillex::archive

namespace quillex::archive::format {

// The archive description as read, and the extension of the images kept.
struct Constants {
  std::string extension;
  std::string uniform_type;
  std::string media_type;
  std::string signature_entry;
  std::string format;
  std::int64_t version = 0;
  std::string image_extension;
};

inline constexpr std::uint64_t default_part_bytes = 1 << 20;
inline constexpr std::string_view manifest_entry = "manifest.json";

// Read from the embedded documents at first use; a fault of those documents stops the core.
const Constants& constants();
std::uint64_t head_bytes();

// "lines/" + the number with at least six digits + ".json".
std::string part_entry(std::uint64_t number);
// "images/" + the name + "." + the image extension.
std::string image_entry(std::string_view name);
// "lines/", six or more ASCII digits, ".json".
bool is_part_entry(std::string_view entry);
// The name of an image entry: 64 lower-case hexadecimal characters between "images/" and the extension.
std::optional<std::string> image_name_of_entry(std::string_view entry);

// Whether the first bytes of a file are those of an archive: the signature entry's local header, stored and
// without extra field, then its content. Nothing else of the header counts.
bool has_signature(std::string_view head);
// Whether a file of this size can exist on a file system of this name: FAT ("fat", "msdos", "fat32",
// "vfat", without case) holds less than 4 GiB; any other name, the empty one included, fits.
bool fits(std::uint64_t bytes, std::string_view file_system);
// The collection's name made valid as a file name on every desktop system (never a path separator, never
// a reserved device name, at most 200 bytes), "Quillex" when nothing is left.
std::string name_of(std::string_view text);
std::string file_name(std::string_view name);

}  // namespace quillex::archive::format
