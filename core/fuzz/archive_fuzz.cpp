// The archive reader on outside bytes: opening, checking, listing and importing a hostile file must end
// with a problem or a result, never a crash, a hang or an allocation beyond the reader's limits.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "archive/reader.hpp"

namespace {

using namespace quillex::archive;

// A target that takes everything and counts nothing: the import runs its three stages to the end.
struct Sink : ArchiveImportTarget {
  ArchiveImagesWritten write_images(std::vector<ArchiveImage>) override { return {}; }
  ArchiveResult<void> put_lines(std::string) override { return {}; }
  ArchiveResult<std::map<std::string, std::int64_t>> line_counts() override {
    return std::map<std::string, std::int64_t>{};
  }
  void progress(std::uint64_t done, std::uint64_t total) override {
    if (done > total) {
      std::fprintf(stderr, "archive import: progress past its total\n");
      std::abort();
    }
  }
  bool is_cancelled() override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes as a file in memory, read through its path as any archive is.
  const int fd = ::memfd_create("archive", MFD_CLOEXEC);
  if (fd < 0) return 0;
  const auto* bytes = reinterpret_cast<const char*>(data);
  for (std::size_t put = 0; put < size;) {
    const ssize_t n = ::write(fd, bytes + put, size - put);
    if (n <= 0) {
      ::close(fd);
      return 0;
    }
    put += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  if (auto archive = reader::Reader::open(path)) {
    (void)archive->verify_whole();
    (void)archive->part_lines(0);
    for (const std::string& name : archive->image_names()) (void)archive->read_image(name);
    Sink sink;
    (void)archive->import_into(sink, true);
  }
  ::close(fd);
  return 0;
}
