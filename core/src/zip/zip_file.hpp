#pragma once

// A ZIP file read from outside, without trusting it: the end record (with ZIP64), the central directory,
// local headers, stored and deflated entries, their sizes and CRC-32. Every declared size is bounded before
// anything is allocated; reads are positioned, so several threads may read entries of one file at once.
//
//   auto zip = ZipFile::open(path);
//   for (const ZipEntry& entry : zip->entries()) auto bytes = zip->read(entry, 64 << 20);

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillex::zip {

struct ZipEntry {
  std::string name;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
  std::uint32_t crc32 = 0;
  // The MS-DOS time in the low 16 bits, the date in the high 16 bits.
  std::uint32_t dos_time = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  // The bytes from the local header to the next entry's header or the central directory, whichever comes
  // first: its header and data must fit there. 0 when another entry starts at the same place. Entries that
  // overlap are damaged, so that no byte of the file is inflated twice.
  std::uint64_t room = 0;
};

enum class OpenFailure { NotAZip, Unreadable };
enum class ReadFailure { TooLarge, Damaged };
// `Refused` when the sink refused a chunk.
enum class StreamFailure { Damaged, Refused };

class ZipFile {
 public:
  // The central directory may not be larger than this.
  static constexpr std::uint64_t directory_limit = 1ULL << 30;

  static std::expected<ZipFile, OpenFailure> open(const std::filesystem::path& path);

  // In the order of the central directory.
  const std::vector<ZipEntry>& entries() const { return entries_; }
  std::uint64_t length() const { return length_; }

  // The whole content of an entry, inflated and held to its size and CRC-32; too large when its declared
  // size passes `limit`.
  std::expected<std::string, ReadFailure> read(const ZipEntry& entry, std::uint64_t limit) const;

  // The content of an entry handed to `sink` in pieces of at most 1 MiB, never held whole: damaged when the
  // stream is cut, runs past its declared size, leaves compressed bytes over, or fails its CRC-32 (what the
  // sink received by then is not to be trusted). The sink answers false to stop.
  std::expected<void, StreamFailure> stream(const ZipEntry& entry,
                                            const std::function<bool(std::string_view)>& sink) const;

 private:
  struct File;
  ZipFile(std::shared_ptr<File> file, std::uint64_t length, std::vector<ZipEntry> entries);
  // Where the entry's data begins, once its local header checks; nothing when the entry is damaged.
  std::optional<std::uint64_t> data_start(const ZipEntry& entry) const;

  std::shared_ptr<File> file_;
  std::uint64_t length_ = 0;
  std::vector<ZipEntry> entries_;
};

}  // namespace quillex::zip
