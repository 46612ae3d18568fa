/*
 * Replaces files so that a crash leaves the old content or the new. write_for_good runs the steps,
 * most of which can also be called alone, and their order matters: flushing before the rename
 * keeps the target's name from reaching content that is not yet on the disk.
 */
#include "foundation/disk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/fatal.hpp"

namespace quillex::archive::disk {

std::string error_text(int code) {
  char buffer[256];
  // The GNU strerror_r answers a text that need not be the buffer.
  std::string message = ::strerror_r(code, buffer, sizeof buffer);
  message += " (os error " + std::to_string(code) + ")";
  return message;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part: if 4 of 10 bytes went out, the next round offers the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

std::expected<void, std::string> push_to_system(int fd) {
  if (::fsync(fd) != 0) return std::unexpected(error_text(errno));
  return {};
}

std::expected<void, std::string> push(int fd) { return push_to_system(fd); }

std::expected<void, std::string> move_for_good(const std::filesystem::path& from,
                                               const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(error_text(errno));
  sync_folder(to);
  return {};
}

std::string random_name() {
  unsigned char bytes[16];
  if (::getentropy(bytes, sizeof bytes) != 0) fatal("the system's randomness");
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string name;
  // The bytes read as one little-endian number, written most significant digit first.
  for (int at = 15; at >= 0; --at) {
    // The last byte comes first, its high half before its low: 0xA0 in bytes[15] starts the name
    // with "A0".
    name.push_back(digits[bytes[at] >> 4]);
    name.push_back(digits[bytes[at] & 15]);
  }
  return name;
}

std::expected<void, std::string> write_for_good(const std::filesystem::path& target, std::string_view bytes) {
  // Lying beside the target keeps both on one file system, which rename needs; the random part
  // keeps two writers apart.
  const std::string scratch = target.native() + "." + random_name() + ".partial";
  const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(error_text(errno));
  auto failed = [&](std::string message) -> std::expected<void, std::string> {
    ::unlink(scratch.c_str());
    return std::unexpected(std::move(message));
  };
  if (!write_all(fd, bytes)) {
    // Saved first, since close may change errno.
    const int code = errno;
    ::close(fd);
    return failed(error_text(code));
  }
  if (auto pushed = push(fd); !pushed) {
    ::close(fd);
    return failed(pushed.error());
  }
  // A late write error can surface here, so it is checked before the rename. The descriptor is not
  // closed again: Linux releases it even on failure.
  if (::close(fd) != 0) return failed(error_text(errno));
  if (auto moved = move_for_good(scratch, target); !moved) return failed(moved.error());
  return {};
}

bool is_real_folder(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void sync_folder(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  // A bare "a.txt" has an empty parent, which open would refuse.
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace quillex::archive::disk
