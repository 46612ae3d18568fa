#pragma once

// The manifest "quillex-site.json" of a published site: every file with its size and, but for images
// (already named by their digest), the SHA-256 of its bytes; what wrote the site and when; files still to
// be erased. A publication compares it with the destination's to send only what changed, and erases only
// paths that a manifest names as the site's own.
//
//   auto plan = Manifest::plan(fresh, old);   // old: Manifest::read of the destination's bytes
//
// Reading refuses the whole manifest on any unsafe path or bad entry, so that nothing unproved is erased.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site/files.hpp"

namespace quillex::site::manifest {

struct Entry {
  std::optional<std::string> sha256;
  std::uint64_t size = 0;
  bool operator==(const Entry&) const = default;
};

struct ManifestPlan {
  // In path order.
  std::vector<std::string> send;
  // Sorted, each once.
  std::vector<std::string> erase;
  bool operator==(const ManifestPlan&) const = default;
};

struct ManifestProblem {
  enum class Kind { Unreadable, Newer };
  Kind kind;
  // The declared format, for `Newer`.
  std::uint64_t format = 0;
  bool operator==(const ManifestProblem&) const = default;
};

inline constexpr std::string_view manifest_file = "quillex-site.json";

struct Manifest {
  std::string generator;
  std::string written_at;
  std::vector<std::string> erase;
  // Ordered by the paths' bytes.
  std::map<std::string, Entry> files;

  // The manifest of a written site: every file with its digest, every image with the size of its source
  // (an image that cannot be read here is left out).
  static Manifest of(const files::Site& site, std::string generator, std::string written_at);
  std::string bytes() const;
  static std::expected<Manifest, ManifestProblem> read(std::string_view bytes);
  // What to send of `fresh` and what to erase of `old` (none: send everything, erase nothing).
  static ManifestPlan plan(const Manifest& fresh, const std::optional<Manifest>& old);
  bool operator==(const Manifest&) const = default;
};

// Not empty, relative, no "\" or ":", and no empty, "." or ".." segment.
bool is_safe(std::string_view path);
// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string hexadecimal(std::string_view bytes);

}  // namespace quillex::site::manifest
