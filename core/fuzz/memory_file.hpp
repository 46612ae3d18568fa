#pragma once

// Fuzz bytes as a file in memory, reached through a path as the readers reach any file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillex::fuzzing {

class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(::memfd_create("fuzz", MFD_CLOEXEC)) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    for (std::size_t put = 0; fd_ >= 0 && put < size;) {
      const ssize_t n = ::write(fd_, bytes + put, size - put);
      if (n <= 0) {
        ::close(fd_);
        fd_ = -1;
      } else {
        put += static_cast<std::size_t>(n);
      }
    }
  }
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // False when the file could not be made.
  explicit operator bool() const { return fd_ >= 0; }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace quillex::fuzzing
