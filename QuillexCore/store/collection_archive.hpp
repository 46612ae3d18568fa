#pragma once

// The application's typed layer over the core's archive and CSV export: opening an archive for its preview,
// importing one into a new base and image folder, the images an export would lack, writing an archive, and
// writing the CSV files of a collection. Every operation blocks until the core returns and may run off the
// main thread; each throws `ArchiveProblem` for the core's archive problems, `SourceError` for one damaged
// or oversized entry, `ArchiveIoError` with the system's text, or the error its own callback met first (a
// busy base, a full disk), which wins over the general problem the core reports after it.
//
//   const ArchiveManifest manifest = ArchiveCore::manifest_of(path);
//   const auto report = ArchiveCore::import_into(path, store, folder, false, progress, stopped, codec);

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuillexCore/store/collection_store.hpp"
#include "QuillexCore/store/image_folder.hpp"
#include "QuillexCore/values/json_value.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::core_services {

// Why an archive or a source could not be read, imported or written, in the application's words.
class ArchiveProblem : public std::runtime_error {
 public:
  enum class Kind {
    damaged_cards,
    not_an_archive,
    incomplete,
    newer_version,
    damaged_structure,
    in_use,
    wrong_counts,
    too_large_for_file_system,
    no_room,
    not_renamed,
    cancelled,
  };
  explicit ArchiveProblem(Kind kind, std::int64_t lost = 0, std::int64_t total = 0);

  Kind kind;
  std::int64_t lost;
  std::int64_t total;
  bool operator==(const ArchiveProblem& other) const {
    return kind == other.kind && lost == other.lost && total == other.total;
  }
};

// One entry of a source or an archive that cannot be brought: it costs that entry only.
class SourceError : public std::runtime_error {
 public:
  enum class Kind { damaged, too_large };
  explicit SourceError(Kind kind);
  Kind kind;
};

// A source its reader refuses whole, told in the reader's sentence in the interface's language (a table wider
// than a table can be).
struct SourceRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A failure of the system while reading or writing, with its text.
struct ArchiveIoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The core's problems thrown as the application's errors; any other error passes unchanged.
[[noreturn]] void rethrow_as_application_error(std::exception_ptr thrown);

// What an archive says it holds; for a source of another format, its preview given the same shape.
struct ArchiveManifest {
  std::int64_t version = 0;
  std::string exported_at;
  std::string platform;
  std::string app_version;
  JSONObject collection;
  bridge::ArchiveCounts counts{};
  std::vector<bridge::ArchivePart> parts;
  std::vector<std::string> images_missing;

  // The collection's "name" when it is a text, else empty.
  std::string name() const;
  // The core's record, its collection text read as an object (`ArchiveProblem` incomplete when it is none).
  static ArchiveManifest of(const bridge::ArchiveManifest& core);
};

// Done and total, from whichever thread the core reports on.
using ArchiveReport = std::function<void(std::int64_t done, std::int64_t total)>;
// Whether the user stopped the job; asked from any thread.
using ArchiveStopped = std::function<bool()>;

namespace CollectionArchive {
// The archive's extension without its point, its type, and its current format version.
const std::string& file_extension();
const std::string& uniform_type();
std::int64_t current_version();
}  // namespace CollectionArchive

namespace ArchiveCore {

ArchiveManifest manifest_of(const std::string& path);
// False only where `manifest_of` would fail with `not_an_archive`.
bool may_open(const std::string& path);
// The archive's images (thumbnails made here by the codec) and lines, written into a new base and image
// folder.
bridge::ArchiveImportReport import_into(const std::string& path, CollectionStore& store,
                                        const ImageFolder& folder, bool accepting_loss,
                                        ArchiveReport progress, ArchiveStopped stopped,
                                        std::shared_ptr<bridge::ImageCodec> codec);
// `write` given a target over a new base and image folder, the job that calls the core with it; a failure
// the target met (a put of lines, a write of images) is thrown before whatever the core made of it. Its
// thumbnails are made by the codec given, else by the program's own.
void write_into(CollectionStore& store, const ImageFolder& folder, ArchiveReport progress,
                ArchiveStopped stopped,
                const std::function<void(const std::shared_ptr<bridge::ArchiveImportTarget>&)>& write,
                std::shared_ptr<bridge::ImageCodec> codec = nullptr);
// The images the base cites that this device does not hold at their large size, sorted.
std::vector<std::string> lacking_images(const CollectionStore& store, const ImageFolder& folder);
struct WriteRequest {
  std::string destination;
  JSONObject collection;
  std::string platform;
  std::string app_version;
  std::string device_id;
  std::string now;
};
ArchiveManifest write(const CollectionStore& store, const ImageFolder& folder, const WriteRequest& request,
                      ArchiveReport progress, ArchiveStopped stopped);
// The file name a save panel proposes for the collection.
std::string file_name(const std::string& collection_name);

}  // namespace ArchiveCore

namespace CsvBridge {

// The separators an export offers, in order: semicolon, comma, tab.
const std::vector<bridge::CsvSeparator>& separators();
std::string folder_name(const std::string& collection_name);
// The ".partial" folder an export of the collection into that folder writes before its rename.
std::string scratch_folder(const std::string& in_folder, const std::string& collection_name);
// The locale's decimal separator, "." when it gives none.
bridge::CsvSeparator default_separator(const std::string& decimal_separator);
bridge::CsvWritten write(const CollectionStore& store, const ImageFolder& folder, const std::string& name,
                         const std::string& in_folder, bridge::CsvSeparator separator,
                         const std::string& language, ArchiveReport progress, ArchiveStopped stopped);

}  // namespace CsvBridge

}  // namespace quillex::core_services
