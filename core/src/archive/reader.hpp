#pragma once

// Reading a collection archive, which is treated as hostile: recognised by what it holds, every part held
// to the digest its manifest gives, every image to its name, every entry read under a size limit. On top of
// that: checking an archive whole, finding its damaged parts, copying one image out, and importing it into
// a target (a new base and image folder that nobody sees yet): the images first, sixteen at a time on
// worker threads under one bound of bytes in flight, then the lines part by part, then the counts checked.
//
//   auto archive = Reader::open(path);
//   auto report = archive->import_into(target, /*accepting_loss=*/false);

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/manifest.hpp"
#include "archive/problem.hpp"
#include "model/lines.hpp"
#include "zip/zip_file.hpp"

namespace quillex::archive {

struct ArchiveImage {
  std::string name;
  std::string data;
};

struct ArchiveImagesWritten {
  // Right bytes that no decoder reads: written as they are, and said.
  std::vector<std::string> undecodable;
  // False when the group could not be written, or the import was stopped while it was (`is_cancelled` then
  // answers true); none of it is in the folder.
  bool written = true;
};

struct ArchiveImportReport {
  std::int64_t cards = 0;
  std::int64_t images = 0;
  std::vector<std::string> damaged_images;
  std::vector<std::string> images_missing;
  std::int64_t lost_cards = 0;

  bool operator==(const ArchiveImportReport&) const = default;
};

// What an import writes into. `write_images`, `progress` and `is_cancelled` come from several threads at
// once and cannot fail; `put_lines` and `line_counts` come from the importing thread alone.
class ArchiveImportTarget {
 public:
  virtual ~ArchiveImportTarget() = default;
  // Up to sixteen images, each held to its name, written together with their thumbnails.
  virtual ArchiveImagesWritten write_images(std::vector<ArchiveImage> images) = 0;
  // The lines of one part, {"<table>": {"<id>": line}, "tombstones": {…}} in canonical JSON, in one
  // transaction.
  virtual ArchiveResult<void> put_lines(std::string lines) = 0;
  // The same lines as read: a target over a base of the core writes them without their text.
  virtual ArchiveResult<void> put_part(const model::lines::LineState& lines) {
    return put_lines(lines.canonical());
  }
  // How many lines the base holds, by table.
  virtual ArchiveResult<std::map<std::string, std::int64_t>> line_counts() = 0;
  virtual void progress(std::uint64_t done, std::uint64_t total) = 0;
  virtual bool is_cancelled() = 0;
};

}  // namespace quillex::archive

namespace quillex::archive::reader {

class Reader {
 public:
  // Read limits once inflated.
  static constexpr std::uint64_t part_limit = 64ULL << 20;
  static constexpr std::uint64_t image_limit = 256ULL << 20;
  static constexpr std::size_t images_per_group = 16;
  // The bytes of images that all the workers of an import hold at once (read and not yet written), unless
  // one image alone is larger. A group is cut short when its images would pass it.
  static constexpr std::uint64_t images_in_flight = 512ULL << 20;
  // Asked between parts and between images by the long passes; none answers never.
  using Cancellation = std::function<bool()>;

  // `NotAnArchive` when the file's head lacks the signature and the rest does not read, `Incomplete` when
  // it carries it; `NewerVersion` for a manifest of a newer form.
  static ArchiveResult<Reader> open(const std::filesystem::path& path);
  // False only where `open` would answer `NotAnArchive`: the head lacks the signature and no ZIP's
  // directory ends the file. A caller trying other formats after this one asks it first.
  static bool may_open(const std::filesystem::path& path);

  const manifest::Manifest& manifest() const { return manifest_; }

  ArchiveResult<model::lines::LineState> lines(const ArchivePart& part) const;
  // The canonical text of the lines of the part at that place of the manifest.
  ArchiveResult<std::string> part_lines(std::uint64_t index) const;
  ArchiveResult<std::string> read_image(std::string_view name) const;
  // The image entries in the directory's order, each name once.
  std::vector<std::string> image_names() const;
  // The image whole at `target`, held to its name, or nothing new there.
  ArchiveResult<void> copy_image(std::string_view name, const std::filesystem::path& target) const;
  // The most bytes that reading the image holds at once (its stored and inflated sizes); 0 when it is
  // not read at all (missing, or past the limit).
  std::uint64_t image_cost(std::string_view name) const;
  // Every part, the count of images and every image read back; `Cancelled` once `cancelled` answers true.
  ArchiveResult<void> verify_whole(const Cancellation& cancelled = {}) const;
  // The card parts that do not read; `DamagedStructure` when a structure part does not; `Cancelled` once
  // `cancelled` answers true.
  ArchiveResult<std::vector<ArchivePart>> damaged_parts(const Cancellation& cancelled = {}) const;
  // An allocation that fails on any of its threads ends it with `Io`, as a failure of the system.
  ArchiveResult<ArchiveImportReport> import_into(
      ArchiveImportTarget& target, bool accepting_loss,
      std::uint64_t image_bytes_in_flight = images_in_flight) const;

 private:
  Reader(zip::ZipFile zip, manifest::Manifest manifest);
  const zip::ZipEntry* entry(std::string_view name) const;
  ArchiveResult<std::string> read_entry(std::string_view name, std::uint64_t limit) const;
  // The part's bytes, held to its digest.
  ArchiveResult<std::string> part_bytes(const ArchivePart& part) const;
  // `damaged_parts`, or with `reading_lines` false the parts whose bytes do not read to their digest.
  ArchiveResult<std::vector<ArchivePart>> failing_parts(const Cancellation& cancelled,
                                                        bool reading_lines) const;
  ArchiveResult<ArchiveImportReport> import_whole(ArchiveImportTarget& target, bool accepting_loss,
                                                  std::uint64_t image_bytes_in_flight) const;

  zip::ZipFile zip_;
  manifest::Manifest manifest_;
  // Entry names to their place in the directory; of two equal names the later is kept.
  std::map<std::string, std::size_t, std::less<>> by_name_;
};

}  // namespace quillex::archive::reader
