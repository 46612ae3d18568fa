#pragma once

// A Delicious Library 3 library as an import source: one SQLite file holding a Core Data store. The user's
// file is opened only to recognise it; everything else reads a private copy made with SQLite's online
// backup, and the only file written is that copy.
//
//   const import::Format formats[] = {..., delicious::DeliciousLibrary3Source::format()};
//   auto source = ImportSource::open(formats, "deliciouslibrary3", {path, labels, "fr", platform});

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "import/import_source.hpp"
#include "import/reader.hpp"
#include "import/sqlite.hpp"
#include "library3/mapping.hpp"
#include "library3/read.hpp"

namespace quillex::import::delicious {

class DeliciousLibrary3Source : public Reader {
 public:
  // The row of the import's table of formats: "deliciouslibrary3".
  static Format format();

  // Whether the file is a SQLite base whose entities include "AbstractMedium" and "PhysicalMedium"; a
  // base its program keeps locked cannot tell, and is `InUse`.
  enum class Recognition { Store, Other, InUse };
  static Recognition recognition(const std::filesystem::path& path);
  static bool recognizes(const std::filesystem::path& path) {
    return recognition(path) == Recognition::Store;
  }
  // A file that begins as a SQLite base: anything else `open` answers `NotAnArchive`. Its entities are left
  // to `open`, which reads them anyway.
  static bool may_open(const std::filesystem::path& path);
  // The file name without the extension "deliciouslibrary3" and without a trailing " Items".
  static std::string collection_name(const std::filesystem::path& path);
  static std::optional<std::int64_t> modified(const std::filesystem::path& path);
  // `NotAnArchive` for a file that is no store, `InUse` for one its program keeps locked; the mapping's
  // failure when
  // "<resources>/import/delicious-library-3.json" does not read.
  static ImportResult<std::unique_ptr<DeliciousLibrary3Source>> open(const std::filesystem::path& path,
                                                                     const std::filesystem::path& resources,
                                                                     std::string language);
  // The store copied to `target` through SQLite's backup: `InUse` while its program holds it,
  // `DamagedStructure` when it is no readable base, `Io` "SQLite: …" when the copy cannot be made.
  static ImportResult<void> snapshot(const std::filesystem::path& path, const std::filesystem::path& target);

  DeliciousLibrary3Source(std::filesystem::path path, std::string language,
                          std::shared_ptr<const mapping::Mapping> mapping, std::optional<std::int64_t> zone)
      : path_(std::move(path)), language_(std::move(language)), mapping_(std::move(mapping)), zone_(zone) {}
  ~DeliciousLibrary3Source() override;
  DeliciousLibrary3Source(const DeliciousLibrary3Source&) = delete;
  DeliciousLibrary3Source& operator=(const DeliciousLibrary3Source&) = delete;

  // The preview's snapshot and what it read are kept for the next contents, which takes them over while the
  // store's file and its write-ahead log are as they were: a sheet opened and imported copies the store
  // once. A failed preview leaves nothing kept.
  ImportResult<SourcePreview> preview() const override;
  ImportResult<std::pair<SourceContents, LineMaker>> contents(const std::string& scratch,
                                                              const std::string& at,
                                                              const std::string& by) const override;
  // The cover of an entry of the last contents, byte for byte as stored.
  ImportResult<std::string> read(std::uint64_t entry) const override;
  // The lines of the last contents in parts, the cards first: those of the whole lines, line for line.
  std::optional<ImportResult<void>> lines_in_parts(const ImageNames& images, const LinePartTaker& take,
                                                   Parting) const override;
  // The same, each part made once its covers are named.
  std::optional<ImportResult<void>> lines_in_parts_as_named(const PartNames& names_of,
                                                            const LinePartTaker& take) const override;

 private:
  // The reading of the last preview when its snapshot now lies at `copy`; none when there was no preview,
  // the store changed since, or the snapshot could not be moved.
  std::shared_ptr<const read::Read> take_previewed(const std::filesystem::path& copy) const;

  // What the last contents leaves for the reading of covers.
  struct Covers {
    std::filesystem::path snapshot;
    std::map<std::uint64_t, std::int64_t> keys;  // entry (the medium's key) → its cover row
    // Connections to the snapshot that no read uses now, kept for the next reads (under `covers_lock_`):
    // opening one and preparing its statement took about as long as reading a cover.
    std::vector<sqlite::Database> idle;
  };

  std::filesystem::path path_;
  std::string language_;
  std::shared_ptr<const mapping::Mapping> mapping_;
  // Seconds east of UTC at which dates become days; nothing: the system's zone.
  std::optional<std::int64_t> zone_;
  mutable std::mutex covers_lock_;
  // Shared with the reads under way, which give their connections back to the covers they began with.
  mutable std::shared_ptr<Covers> covers_;
  // What the last contents read and marks its lines with, for the lines in parts (under `covers_lock_`).
  struct Contents {
    std::shared_ptr<const read::Read> library;
    std::string at;
    std::string by;
  };
  mutable std::optional<Contents> contents_;
  // The last preview's snapshot (alone in its folder) and its reading, until a contents takes them over or
  // the store's file changes (under `covers_lock_`). The reading is what the import would hold anyway.
  struct Previewed {
    std::filesystem::path folder;
    std::shared_ptr<const read::Read> library;
    std::string stamp;
  };
  mutable std::optional<Previewed> previewed_;
};

}  // namespace quillex::import::delicious
