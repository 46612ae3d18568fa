#pragma once

// The import of collections of other formats on the application's side: the catalogue of formats shipped
// beside the application, the core's readers opened by format id, and the run that turns an opened source
// into the content of a new collection (its images in the image folder, its kept files in the staging
// folder's "files", its lines in the base part by part as the images are named). Every operation but the
// catalogue blocks and runs off the main thread; errors are those of collection_archive.hpp.
//
//   auto source = ImportReader{"csv"}.open(path, resources, "en");
//   const ImportReport report = CollectionImport::run(*source, store, folder, staging, at, device, step,
//   stopped);

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuillexCore/store/collection_archive.hpp"
#include "QuillexCore/store/collection_store.hpp"
#include "QuillexCore/store/image_folder.hpp"
#include "quillex/bridge/generated/bridge.hpp"
#include "services/services.hpp"

namespace quillex::core_services {

// One format of the catalogue "import-formats.json".
struct ImportFormat {
  std::string id;
  bool is_the_app = false;
  std::string icon;
  std::vector<std::string> aliases;
  std::vector<std::string> platforms;
  std::vector<std::string> extensions;
  bool folders = false;
  // The platform keys that carry hints for the disk search.
  std::vector<std::string> searched_on;
  bool operator==(const ImportFormat&) const = default;
};

namespace ImportFormats {
inline constexpr const char* file_name = "import-formats.json";
inline constexpr const char* quillex5 = "quillex5";
inline constexpr const char* quillex4 = "quillex4";
inline constexpr const char* quillex1 = "quillex1";
inline constexpr const char* delicious_library3 = "deliciouslibrary3";
inline constexpr const char* csv = "csv";
// The platform key this application asks the catalogue for.
inline constexpr const char* platform = "linux";

// The formats offered on the platform, in the catalogue's order; throws the file's or the reader's error,
// or `ArchiveIoError` "import-formats.json" for a catalogue of the wrong shape.
std::vector<ImportFormat> shipped(const std::string& resources, const std::string& platform);
}  // namespace ImportFormats

// The reader of one format, through the core's exported import functions.
struct ImportReader {
  std::string format;

  static constexpr const char* labels_file = "quillex4-labels.json";
  // "quillex4", "quillex1", "deliciouslibrary3", "csv": the order a file is tried in.
  static const std::vector<ImportReader>& all();
  static std::optional<ImportReader> of(const std::string& format);

  bool recognizes(const std::string& path) const;
  // False only where `open` would fail with `not_an_archive`.
  bool may_open(const std::string& path) const;
  std::shared_ptr<bridge::ImportSource> open(const std::string& path, const std::string& resources,
                                             const std::string& language) const;
};

// A source's preview in the shape of an archive's manifest: its name, counts and last change.
ArchiveManifest preview_of(bridge::ImportSource& source);

enum class ImportStep { images, files };

struct ImportReport {
  std::int64_t cards = 0;
  std::int64_t images = 0;
  std::int64_t other_files = 0;
  std::vector<std::string> unread;
};

namespace CollectionImport {

using Progress = std::function<void(ImportStep, std::int64_t done, std::int64_t total)>;
// How an import spreads its work: `parallel` runs `each` for 0 … count − 1, at most `width` at once, and
// returns when every one ended (none: one after the other on the calling thread); `web` carries the images a
// source names by web address (none: they are not fetched, and count as unread).
struct Work {
  std::function<void(std::size_t count, std::size_t width, const std::function<void(std::size_t)>& each)>
      parallel;
  std::shared_ptr<boundary::WebTransport> web;
};
// Images a source names by web address are fetched this many at a time, each waiting this long at most.
inline constexpr std::size_t downloads_at_once = 4;
inline constexpr std::uint32_t download_seconds = 60;
// The source's images fetched and stored at both sizes and the image folder made durable, while its lines
// are written part by part, each part in a transaction of its own once the images it cites are named, their
// counts checked and the base finished (its WAL written into its file and the base closed); then its other
// files kept in "<staging>/files". An image that cannot be fetched or read is one unread line of the report,
// never the end of the import. `ArchiveProblem` cancelled when stopped, checked between the parts too; the
// base then holds at most the parts written before, and goes with the staging folder.
ImportReport run(bridge::ImportSource& source, CollectionStore& store, const ImageFolder& folder,
                 const std::string& staging, const std::string& at, const std::string& by, Progress progress,
                 ArchiveStopped stopped, const Work& work = {});
// Fetches each image a source names by address into its target, `downloads_at_once` at a time: only an
// HTTPS address, answered 200 within the transport's bounds, leaves a file there (written beside it, then
// renamed); anything else leaves none.
void download_images(const std::vector<bridge::SourceDownload>& downloads, const Work& work,
                     const ArchiveStopped& stopped);
std::string other_files(const std::string& staging);
// The place of a new folder of `parent` (made if missing) named after the collection, the first name free,
// for the kept files; nothing is moved there yet.
std::string other_files_place(const std::string& parent, const std::string& name);
// Moves the kept files to `place` whole: renamed, or, on another file system, copied beside it (".partial",
// replacing what an earlier copy left there) then renamed and removed from `from`. False when they could not.
bool keep_other_files(const std::string& from, const std::string& place);

}  // namespace CollectionImport

}  // namespace quillex::core_services
