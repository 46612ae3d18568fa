// The ZIP reader of import sources on outside bytes: listing, finding, reading and streaming every entry of
// a hostile file must end with a listing or a refusal, never a crash, a hang, an allocation beyond the
// limits asked, or content that passes its size and CRC checks while being wrong.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editions/first_source.hpp"
#include "import/source_files.hpp"
#include "memory_file.hpp"
#include "zip/crc.hpp"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "zip: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quillex::fuzzing::MemoryFile file(data, size);
  if (!file) return 0;
  const std::string path = file.path();

  using namespace quillex;
  if (auto files = import::SourceFiles::zip(path)) {
    auto zip = zip::ZipFile::open(path);
    if (!zip || zip->entries().size() != files->files().size()) fail("two openings disagree");
    for (const import::ListedFile& file : files->files()) {
      (void)files->by_name(file.name);
      (void)import::path_in("/staging", file.name);
      constexpr std::uint64_t limit = 1 << 20;
      auto read = files->read(file, limit);
      if (read && read->size() != file.size) fail("a read passed with the wrong size");
      // The streamed content must be what the whole read gives.
      const zip::ZipEntry& entry = zip->entries()[file.index];
      std::uint64_t streamed = 0;
      std::uint32_t crc = zip::crc32_of({});
      auto whole = zip->stream(entry, [&](std::string_view piece) {
        streamed += piece.size();
        crc = zip::crc32_update(crc, piece);
        return streamed <= limit;
      });
      if (whole && (streamed != entry.uncompressed_size || crc != entry.crc32)) fail("a stream passed wrong");
      if (whole && read.has_value() == false && file.size <= limit)
        fail("a stream passed where a read failed");
    }
    // Named below a top folder, as a zipped first-edition collection is read.
    auto below = import::SourceFiles::zip(path, "top");
    if (!below || below->files().size() != files->files().size()) fail("a top folder changed the listing");
  }
  // Whether a ZIP is a first-edition collection is asked of any file found on the disk.
  if (import::quillex1::Quillex1Source::recognizes(path))
    (void)import::quillex1::Quillex1Source::collection_name(path);
  return 0;
}
