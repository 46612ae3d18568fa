#pragma once

// What the last publication of a site folder left at its destination, kept in "published.json" of the site
// folder: the digest of the inputs the site was written from (`inputs::Inputs`), the digest of the manifest
// it left under its own name, what the site's report counted, the image files it sent with their sizes and
// the root script. A publication whose inputs, images and destination manifest are still those has nothing
// to write nor send, and answers from the record alone.
//
// The file is outside input: whatever cannot be read counts as no record, and a record only ever spares a
// publication, never makes one erase or send anything. It is written through "published.json.partial" and
// one rename, not flushed: a lost record only costs the site written again.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "images/folder.hpp"

namespace quillex::publish::published {

inline constexpr std::string_view record_file = "published.json";

struct Published {
  // `Place::key` of the destination.
  std::string destination;
  std::string inputs;
  // The hexadecimal SHA-256 of the manifest's bytes at the destination, whose erase list is empty.
  std::string manifest;
  std::uint64_t lists = 0;
  std::uint64_t cards = 0;
  std::uint64_t images = 0;
  std::uint64_t cut = 0;
  // The image names the site cites that were not on this device, in the site report's order.
  std::vector<std::string> missing;
  // Each image file the site sent, by its name in the image folder, with its size.
  std::map<std::string, std::uint64_t> files;
  // The site's root script "quillex-site.js".
  std::string script;
  bool operator==(const Published&) const = default;

  // The folder's record; none when it is missing or cannot be read.
  static std::optional<Published> read(const std::filesystem::path& folder);
  static std::optional<Published> from_bytes(std::string_view bytes);
  // The canonical text of "published.json".
  std::string bytes() const;
  // The system's text on failure.
  std::expected<void, std::string> write(const std::filesystem::path& folder) const;
  // Removes the folder's record; every failure is ignored.
  static void forget(const std::filesystem::path& folder);

  // Whether the image folder still gives what the site was written from: each file sent still a regular
  // file of its size, and each missing image still lacking a size.
  bool images_unchanged(const images::folder::ImageFolder& folder) const;
};

}  // namespace quillex::publish::published
