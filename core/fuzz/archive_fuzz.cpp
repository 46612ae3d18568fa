// The archive reader on outside bytes: opening, checking, listing and importing a hostile file must end
// with a problem or a result, never a crash, a hang or an allocation beyond the reader's limits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "archive/reader.hpp"
#include "memory_file.hpp"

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
  const quillex::fuzzing::MemoryFile file(data, size);
  if (!file) return 0;
  const std::string path = file.path();

  if (auto archive = reader::Reader::open(path)) {
    (void)archive->verify_whole();
    (void)archive->part_lines(0);
    for (const std::string& name : archive->image_names()) (void)archive->read_image(name);
    Sink sink;
    // A small bound of image bytes in flight, so that groups are cut by size as well as by count.
    (void)archive->import_into(sink, true, 1 << 20);
  }
  return 0;
}
