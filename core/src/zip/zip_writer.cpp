/*
 * Writes an archive front to back through one buffer: add puts out a local header and the data at
 * once, and gathers the matching directory record in memory. The finish method writes that
 * directory and the end records, then flushes and closes. The running offset ties the two halves
 * together, so it must count exactly the bytes that add has written.
 */
#include "zip/zip_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "sync/codec.hpp"
#include "zip/crc.hpp"
#include "foundation/disk.hpp"

namespace quillex::archive::zip_writer {

namespace {

constexpr std::size_t buffer_bytes = 1 << 20;
// Every entry gets this date and a time of 0, so the output does not depend on the clock.
constexpr std::uint16_t dos_date = 0x0021;
constexpr std::uint32_t over_32 = 0xFFFFFFFF;

// Least significant byte first, as ZIP requires: 0x1234 becomes 34 12.
void put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void put64(std::string& out, std::uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

}  // namespace

std::string deflate(std::string_view bytes) { return sync::codec::encode(bytes); }

// An existing file at the path is emptied at once, before any entry is added.
std::expected<ZipWriter, std::string> ZipWriter::create(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(disk::error_text(errno));
  return ZipWriter(fd);
}

ZipWriter::ZipWriter(int fd) : fd_(fd) { buffer_.reserve(buffer_bytes); }

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
ZipWriter::ZipWriter(ZipWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      directory_(std::move(other.directory_)),
      offset_(other.offset_),
      count_(other.count_) {}

ZipWriter::~ZipWriter() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> ZipWriter::flush() {
  std::string_view rest = buffer_;
  // The system may take only part of the bytes, so the rest is offered again; an interrupted call
  // is simply repeated.
  while (!rest.empty()) {
    const ssize_t put = ::write(fd_, rest.data(), rest.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(disk::error_text(errno));
    }
    rest.remove_prefix(static_cast<std::size_t>(put));
  }
  buffer_.clear();
  return {};
}

std::expected<void, std::string> ZipWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // The buffer is flushed as soon as it is full, so there is normally room for at least one byte
    // and the loop advances.
    const std::size_t room = buffer_bytes - buffer_.size();
    const std::size_t take = std::min(room, bytes.size());
    buffer_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (buffer_.size() == buffer_bytes) {
      if (auto flushed = flush(); !flushed) return flushed;
    }
  }
  return {};
}

std::expected<void, std::string> ZipWriter::add(std::string_view name, std::string_view data,
                                                std::optional<std::string_view> compressed) {
  // Keeps both sizes within the 32-bit header fields, so that only an offset can need ZIP64 in an
  // entry.
  if (data.size() >= entry_limit) return std::unexpected(std::string("an entry of 4 GiB or more"));
  const std::uint32_t crc = zip::crc32_of(data);
  // The compressed form is used only when it is strictly shorter: 100 bytes that compress to 100
  // are stored as they are. It must be raw deflate of the same data, which is not checked here;
  // the CRC is that of the uncompressed data either way.
  const bool deflated = compressed && compressed->size() < data.size();
  const std::string_view stored = deflated ? *compressed : data;
  const std::uint16_t method = deflated ? 8 : 0;

  std::string header;
  header.reserve(30 + name.size());
  put32(header, 0x04034B50);
  put16(header, 20);
  put16(header, 0);
  put16(header, method);
  put16(header, 0);
  put16(header, dos_date);
  put32(header, crc);
  put32(header, static_cast<std::uint32_t>(stored.size()));
  put32(header, static_cast<std::uint32_t>(data.size()));
  put16(header, static_cast<std::uint16_t>(name.size()));
  put16(header, 0);
  header.append(name);
  if (auto written = write(header); !written) return written;
  if (auto written = write(stored); !written) return written;

  // The comparison includes the marker value itself, since an offset equal to it would be read as
  // "see the ZIP64 block".
  const bool far = offset_ >= over_32;
  const std::uint16_t version = far ? 45 : 20;
  put32(directory_, 0x02014B50);
  put16(directory_, version);
  put16(directory_, version);
  put16(directory_, 0);
  put16(directory_, method);
  put16(directory_, 0);
  put16(directory_, dos_date);
  put32(directory_, crc);
  put32(directory_, static_cast<std::uint32_t>(stored.size()));
  put32(directory_, static_cast<std::uint32_t>(data.size()));
  put16(directory_, static_cast<std::uint16_t>(name.size()));
  // The block's id and length take 4 bytes and the offset 8.
  put16(directory_, far ? 12 : 0);
  put16(directory_, 0);
  put16(directory_, 0);
  put16(directory_, 0);
  put32(directory_, 0);
  put32(directory_, far ? over_32 : static_cast<std::uint32_t>(offset_));
  directory_.append(name);
  if (far) {
    put16(directory_, 0x0001);
    put16(directory_, 8);
    put64(directory_, offset_);
  }
  // The ZIP64 block is not counted, because it stands only in the directory.
  offset_ += 30 + name.size() + stored.size();
  ++count_;
  return {};
}

std::expected<void, std::string> ZipWriter::finish() && {
  // Run as an inner function so that each early return still reaches the close below.
  auto written = [&]() -> std::expected<void, std::string> {
    const std::uint64_t start = offset_;
    const std::uint64_t size = directory_.size();
    if (auto done = write(directory_); !done) return done;
    std::string end;
    if (count_ >= 0xFFFF || size >= over_32 || start >= over_32) {
      put32(end, 0x06064B50);
      // The bytes that follow this field in the record: 2 + 2 + 4 + 4 + 4 × 8 = 44.
      put64(end, 44);
      put16(end, 45);
      put16(end, 45);
      put32(end, 0);
      put32(end, 0);
      put64(end, count_);
      put64(end, count_);
      put64(end, size);
      put64(end, start);
      put32(end, 0x07064B50);
      put32(end, 0);
      // The ZIP64 record begins right after the directory: a start of 1000 and a size of 200 put
      // it at 1200.
      put64(end, start + size);
      put32(end, 1);
    }
    // Values too large for the plain end record are capped at their markers, so 70000 entries are
    // written as 0xFFFF.
    const auto entries = static_cast<std::uint16_t>(std::min<std::uint64_t>(count_, 0xFFFF));
    put32(end, 0x06054B50);
    put16(end, 0);
    put16(end, 0);
    put16(end, entries);
    put16(end, entries);
    put32(end, static_cast<std::uint32_t>(std::min<std::uint64_t>(size, over_32)));
    put32(end, static_cast<std::uint32_t>(std::min<std::uint64_t>(start, over_32)));
    put16(end, 0);
    if (auto done = write(end); !done) return done;
    // The buffer must be emptied first, because the push that follows is given only the
    // descriptor.
    if (auto done = flush(); !done) return done;
    return disk::push(fd_);
  }();
  // Given up before closing, so that the destructor does not close it a second time.
  const int fd = std::exchange(fd_, -1);
  // A failure to close is reported only when all before it succeeded; otherwise the earlier error
  // is kept.
  if (::close(fd) != 0 && written) return std::unexpected(disk::error_text(errno));
  return written;
}

}  // namespace quillex::archive::zip_writer
