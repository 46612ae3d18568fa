/*
 * Opens an archive by searching its tail for the end record, reading the central directory into
 * entries, and measuring how much of the file each entry may occupy. Reading an entry goes through
 * stream, which has data_start check the local header and bounds, then passes stored or inflated
 * pieces to a sink while counting bytes and updating the CRC. The read method is a sink that
 * gathers those pieces into one string. The open file is shared through a pointer and read by
 * position, so reads keep no common cursor.
 */
#include "zip/zip_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <string_view>

#include "platform_text/paths.hpp"
#include "zip/crc.hpp"

namespace quillex::zip {

namespace {

// The size of the end record without its trailing comment, and so the smallest archive that open
// accepts.
constexpr std::uint64_t end_record = 22;
// The comment's length is a 16-bit field, which bounds how far back the end record can begin.
constexpr std::uint64_t largest_comment = 65535;
// In a 32-bit field this value says that the real one is kept in the ZIP64 data.
constexpr std::uint32_t over_32 = 0xFFFFFFFF;

// Little-endian: the bytes 50 4B give 0x4B50. Going through unsigned char keeps bytes of 0x80 and
// above from being sign-extended into the upper half. Callers must have checked that the bytes are
// there.
std::uint16_t get16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t get32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(get16(bytes, at)) | static_cast<std::uint32_t>(get16(bytes, at + 2))
                                                            << 16;
}

std::uint64_t get64(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint64_t>(get32(bytes, at)) | static_cast<std::uint64_t>(get32(bytes, at + 4))
                                                            << 32;
}

// Stops at the largest value instead of wrapping, so a huge declared size still fails the
// comparison it is used in.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// Sets each entry's room from where the entries and the central directory begin.
void measure_rooms(std::vector<ZipEntry>& entries, std::uint64_t directory_at, std::uint64_t length) {
  std::vector<std::uint64_t> starts;
  starts.reserve(entries.size() + 1);
  for (const ZipEntry& entry : entries) starts.push_back(entry.local_header_offset);
  // The directory is a boundary too, so the last entry before it cannot reach into it. With
  // headers at 0 and 100 and the directory at 300, the rooms are 100 and 200.
  starts.push_back(directory_at);
  std::sort(starts.begin(), starts.end());
  for (ZipEntry& entry : entries) {
    const auto first = std::lower_bound(starts.begin(), starts.end(), entry.local_header_offset);
    const auto after = std::upper_bound(first, starts.end(), entry.local_header_offset);
    // Two entries on one header (the directory's own start counts once more as a boundary).
    const bool shared = after - first > (entry.local_header_offset == directory_at ? 2 : 1);
    if (shared) {
      entry.room = 0;
    } else {
      // Offsets come from the archive and may lie past its end, so the end is capped at the file's
      // length and a header beyond it gets no room.
      const std::uint64_t end = after == starts.end() ? length : std::min(*after, length);
      entry.room = end > entry.local_header_offset ? end - entry.local_header_offset : 0;
    }
  }
}

// Tries strict UTF-8 first, then code page 1252, and last a lossy reading, so a name in an unknown
// encoding does not stop the archive from opening. The entry's flags are not consulted.
std::string entry_name(std::string_view bytes) {
  if (auto text = platform_text::utf8_text(bytes)) return *text;
  if (auto text = platform_text::cp1252_text(bytes)) return *text;
  return platform_text::utf8_lossy_text(bytes);
}

}  // namespace

// Owns the descriptor. Copies of a ZipFile share one File, and the last to go closes it.
struct ZipFile::File {
  int fd = -1;
  ~File() {
    if (fd >= 0) ::close(fd);
  }

  // Exactly `length` bytes at `offset`; nothing when the read fails or ends early.
  std::optional<std::string> read_at(std::uint64_t offset, std::uint64_t length) const {
    std::string bytes(length, '\0');
    std::size_t got = 0;
    // One pread may give fewer bytes than asked or be interrupted by a signal, so it is repeated
    // until the length is reached. A result of 0 means the file ended too soon.
    while (got < length) {
      const ssize_t n = ::pread(fd, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      if (n == 0) return std::nullopt;
      got += static_cast<std::size_t>(n);
    }
    return bytes;
  }
};

ZipFile::ZipFile(std::shared_ptr<File> file, std::uint64_t length, std::vector<ZipEntry> entries)
    : file_(std::move(file)), length_(length), entries_(std::move(entries)) {}

std::expected<ZipFile, OpenFailure> ZipFile::open(const std::filesystem::path& path) {
  auto file = std::make_shared<File>();
  // Without blocking: a named pipe given as an archive must not hang the open; regular files ignore the flag.
  file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file->fd < 0) return std::unexpected(OpenFailure::NotAZip);
  struct stat status {};
  if (::fstat(file->fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
      static_cast<std::uint64_t>(status.st_size) < end_record) {
    return std::unexpected(OpenFailure::NotAZip);
  }
  const auto length = static_cast<std::uint64_t>(status.st_size);

  const std::uint64_t tail_length = std::min(length, end_record + largest_comment);
  const std::uint64_t tail_start = length - tail_length;
  auto tail = file->read_at(tail_start, tail_length);
  if (!tail) return std::unexpected(OpenFailure::Unreadable);
  std::optional<std::size_t> found;
  // Searches backwards from the last place the record fits, down to offset 0 of the tail. The
  // comment length must reach exactly to the end of the file, which rejects most chance
  // occurrences of the signature inside data or a comment.
  for (std::size_t at = tail->size() - end_record + 1; at-- > 0;) {
    if (get32(*tail, at) == 0x06054B50 && get16(*tail, at + 20) == tail->size() - at - end_record) {
      found = at;
      break;
    }
  }
  if (!found) return std::unexpected(OpenFailure::NotAZip);
  const std::uint64_t end_at = tail_start + *found;
  std::uint64_t total = get16(*tail, *found + 10);
  std::uint64_t size = get32(*tail, *found + 12);
  std::uint64_t offset = get32(*tail, *found + 16);

  // One field at its marker value is enough to look for ZIP64. The 20-byte locator stands directly
  // before the end record and gives the place of the 56-byte ZIP64 record, whose three values then
  // replace all those read above.
  if (total == 0xFFFF || size == over_32 || offset == over_32) {
    if (end_at < 20) return std::unexpected(OpenFailure::NotAZip);
    auto locator = file->read_at(end_at - 20, 20);
    if (!locator) return std::unexpected(OpenFailure::Unreadable);
    if (get32(*locator, 0) != 0x07064B50) return std::unexpected(OpenFailure::NotAZip);
    const std::uint64_t record_at = get64(*locator, 8);
    // The length is compared first, so that the subtraction cannot wrap below zero.
    if (length < 56 || record_at > length - 56) return std::unexpected(OpenFailure::NotAZip);
    auto record = file->read_at(record_at, 56);
    if (!record) return std::unexpected(OpenFailure::Unreadable);
    if (get32(*record, 0) != 0x06064B50) return std::unexpected(OpenFailure::NotAZip);
    total = get64(*record, 32);
    size = get64(*record, 40);
    offset = get64(*record, 48);
  }
  // The size is held to the limit and to the file before it is used, both for the subtraction here
  // and for the allocation in the read that follows.
  if (size > directory_limit || size > length || offset > length - size) {
    return std::unexpected(OpenFailure::NotAZip);
  }
  auto directory = file->read_at(offset, size);
  if (!directory) return std::unexpected(OpenFailure::Unreadable);

  std::vector<ZipEntry> entries;
  // A directory header takes at least 46 bytes, so the reservation follows the bytes really
  // present, not the declared total: 460 bytes reserve at most 10 entries.
  entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size / 46, total)));
  std::size_t at = 0;
  const std::string_view bytes = *directory;
  for (std::uint64_t n = 0; n < total; ++n) {
    // `at` never passes the end of the directory, because each round checks the variable lengths
    // before advancing; the subtraction therefore cannot wrap.
    if (bytes.size() - at < 46 || get32(bytes, at) != 0x02014B50)
      return std::unexpected(OpenFailure::NotAZip);
    const std::size_t name_length = get16(bytes, at + 28);
    const std::size_t extra_length = get16(bytes, at + 30);
    const std::size_t comment_length = get16(bytes, at + 32);
    if (bytes.size() - at - 46 < name_length + extra_length + comment_length) {
      return std::unexpected(OpenFailure::NotAZip);
    }
    ZipEntry entry;
    entry.flags = get16(bytes, at + 8);
    entry.method = get16(bytes, at + 10);
    entry.dos_time = get32(bytes, at + 12);
    entry.crc32 = get32(bytes, at + 16);
    entry.compressed_size = get32(bytes, at + 20);
    entry.uncompressed_size = get32(bytes, at + 24);
    entry.local_header_offset = get32(bytes, at + 42);
    entry.name = entry_name(bytes.substr(at + 46, name_length));

    const std::string_view extra = bytes.substr(at + 46 + name_length, extra_length);
    for (std::size_t block = 0; extra.size() - block >= 4;) {
      const std::uint16_t id = get16(extra, block);
      const std::size_t data_length = get16(extra, block + 2);
      // A block that claims more than is left ends the walk without failing the open; the entry
      // keeps what it has so far.
      if (extra.size() - block - 4 < data_length) break;
      if (id == 0x0001) {
        std::size_t field = block + 4;
        const std::size_t block_end = field + data_length;
        for (std::uint64_t* value :
             {&entry.uncompressed_size, &entry.compressed_size, &entry.local_header_offset}) {
          // The ZIP64 block holds only the values whose 32-bit field carries the marker, in this
          // order. If only the offset is marked, the block's first 8 bytes are the offset, so
          // unmarked values must be skipped without advancing.
          if (*value != over_32) continue;
          if (block_end - field < 8) break;
          *value = get64(extra, field);
          field += 8;
        }
      }
      block += 4 + data_length;
    }
    entries.push_back(std::move(entry));
    at += 46 + name_length + extra_length + comment_length;
  }
  // The headers must use up the directory exactly; bytes left over mean that the total and the
  // size disagree.
  if (at != bytes.size()) return std::unexpected(OpenFailure::NotAZip);
  // Needs the complete list, since a room depends on where the other entries begin.
  measure_rooms(entries, offset, length);
  return ZipFile(std::move(file), length, std::move(entries));
}

std::optional<std::uint64_t> ZipFile::data_start(const ZipEntry& entry) const {
  // Bit 0 marks an encrypted entry, which is not supported and so counts as damaged.
  if ((entry.flags & 1) != 0) return std::nullopt;
  // Compressed data may be slightly larger than its content, but not by much: content of 1600
  // bytes allows 1600 + 100 + 1024 = 2724 stored bytes.
  const std::uint64_t allowed =
      saturating_add(saturating_add(entry.uncompressed_size, entry.uncompressed_size / 16), 1024);
  if (entry.compressed_size > allowed) return std::nullopt;
  if (length_ < 30 || entry.local_header_offset > length_ - 30) return std::nullopt;
  auto header = file_->read_at(entry.local_header_offset, 30);
  if (!header || get32(*header, 0) != 0x04034B50) return std::nullopt;
  // The name and extra lengths are taken from the local header, as they may differ from those in
  // the central directory.
  const std::uint64_t data_at = entry.local_header_offset + 30 + get16(*header, 26) + get16(*header, 28);
  if (saturating_add(data_at, entry.compressed_size) > length_) return std::nullopt;
  // A room of 0 always fails here, because the data begins at least 30 bytes after the header.
  if (saturating_add(data_at, entry.compressed_size) > saturating_add(entry.local_header_offset, entry.room))
    return std::nullopt;
  return data_at;
}

std::expected<std::string, ReadFailure> ZipFile::read(const ZipEntry& entry, std::uint64_t limit) const {
  if (entry.uncompressed_size > limit) return std::unexpected(ReadFailure::TooLarge);
  // Inflated in pieces into one string of the declared size, so that neither the stored bytes nor a
  // doubling buffer are held beside it. The room taken first is no more than the stored bytes could
  // inflate to (deflate gives at most about 1,032 bytes a byte), so a small entry that declares a large size
  // takes little before it fails.
  constexpr std::uint64_t largest_ratio = 1032;
  const std::uint64_t could_give =
      entry.compressed_size > (std::numeric_limits<std::uint64_t>::max() - 1024) / largest_ratio
          ? std::numeric_limits<std::uint64_t>::max()
          : entry.compressed_size * largest_ratio + 1024;
  std::string content;
  content.reserve(static_cast<std::size_t>(std::min(entry.uncompressed_size, could_give)));
  auto streamed = stream(entry, [&content](std::string_view piece) {
    content.append(piece);
    return true;
  });
  if (!streamed) return std::unexpected(ReadFailure::Damaged);
  return content;
}

// Failures of the data only turn `sound` false and leave the loops by break, so that the inflater
// is released in one place before the result is chosen.
std::expected<void, StreamFailure> ZipFile::stream(const ZipEntry& entry,
                                                   const std::function<bool(std::string_view)>& sink) const {
  constexpr std::size_t chunk = 1 << 20;
  const auto damaged = std::unexpected(StreamFailure::Damaged);
  if (entry.method != 0 && entry.method != 8) return damaged;
  if (entry.method == 0 && entry.compressed_size != entry.uncompressed_size) return damaged;
  const auto data_at = data_start(entry);
  if (!data_at) return damaged;

  std::uint64_t written = 0;
  std::uint32_t crc = crc32_of({});
  bool refused = false;
  // Counts and checks what goes out, refusing anything past the declared size.
  auto deliver = [&](std::string_view piece) {
    // `written` never exceeds the declared size, so the subtraction cannot wrap. An overrun
    // returns false without setting `refused`, which keeps it apart from a sink that stops.
    if (piece.size() > entry.uncompressed_size - written) return false;
    written += piece.size();
    crc = crc32_update(crc, piece);
    if (!sink(piece)) refused = true;
    return !refused;
  };

  z_stream inflater{};
  // A deflated entry with no compressed bytes skips zlib and passes only when its declared size
  // and CRC are those of empty content.
  const bool inflating = entry.method == 8 && entry.compressed_size > 0;
  // Negative window bits select raw deflate, since ZIP data has no zlib header or trailer.
  if (inflating && inflateInit2(&inflater, -MAX_WBITS) != Z_OK) return damaged;
  std::string out(inflating ? chunk : 0, '\0');
  bool ended = !inflating;
  bool sound = true;
  for (std::uint64_t read = 0; sound && read < entry.compressed_size;) {
    const std::uint64_t length = std::min<std::uint64_t>(chunk, entry.compressed_size - read);
    auto bytes = file_->read_at(*data_at + read, length);
    read += length;
    if (!bytes) {
      sound = false;
      break;
    }
    if (!inflating) {
      sound = deliver(*bytes);
      continue;
    }
    if (ended) {  // compressed bytes after the end of the stream
      sound = false;
      break;
    }
    inflater.next_in = reinterpret_cast<Bytef*>(bytes->data());
    inflater.avail_in = static_cast<uInt>(bytes->size());
    // One piece of input can fill the output buffer many times, so inflating repeats until the
    // input is used up or the stream ends. The inflater keeps its state from one piece to the
    // next.
    while (sound && !ended && inflater.avail_in > 0) {
      inflater.next_out = reinterpret_cast<Bytef*>(out.data());
      inflater.avail_out = static_cast<uInt>(out.size());
      const int result = ::inflate(&inflater, Z_NO_FLUSH);
      const std::size_t produced = out.size() - inflater.avail_out;
      if (result != Z_OK && result != Z_STREAM_END) {
        sound = false;
        break;
      }
      if (produced > 0) sound = deliver(std::string_view(out.data(), produced));
      ended = result == Z_STREAM_END;
    }
    // Catches leftover bytes within the piece where the stream ended; the check at the top of the
    // loop catches them in later pieces.
    if (ended && inflater.avail_in > 0) sound = false;
  }
  if (inflating) {
    // The stream may still hold output once every compressed byte went in.
    while (sound && !ended) {
      inflater.next_out = reinterpret_cast<Bytef*>(out.data());
      inflater.avail_out = static_cast<uInt>(out.size());
      const int result = ::inflate(&inflater, Z_NO_FLUSH);
      const std::size_t produced = out.size() - inflater.avail_out;
      // With no input left, a round that produces nothing and does not end the stream means the
      // data was cut short; going on would never finish.
      if ((result != Z_OK && result != Z_STREAM_END) || (produced == 0 && result != Z_STREAM_END)) {
        sound = false;
        break;
      }
      if (produced > 0) sound = deliver(std::string_view(out.data(), produced));
      ended = result == Z_STREAM_END;
    }
    inflateEnd(&inflater);
  }
  // Tested first, because a refusal also turns `sound` false and would otherwise be reported as
  // damage.
  if (refused) return std::unexpected(StreamFailure::Refused);
  if (!sound || !ended || written != entry.uncompressed_size || crc != entry.crc32) return damaged;
  return {};
}

}  // namespace quillex::zip
