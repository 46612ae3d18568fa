#pragma once

// A collection of the editions 2 to 4 as an import source: a folder, or a ZIP of it ("qlx"), holding the
// project file "quillex_project.xml", the base "datas/db.sqlite3", the images of its cards under "datas/"
// and the files attached to them under "datas_files/". Nothing in the source is ever written; its base is
// read from a private copy.
//
//   const import::Format formats[] = {..., quillex4::Quillex4Source::format()};
//   auto source = ImportSource::open(formats, "quillex4", {path, labels, "fr", platform});

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editions/project.hpp"
#include "import/import_source.hpp"
#include "import/reader.hpp"
#include "import/source_files.hpp"

namespace quillex::import::quillex4 {

// A file attached to a card that is never brought: its size and its SHA-256 digest (lower-case hex).
struct KnownFile {
  std::string digest;
  std::uint64_t size = 0;
};

class Quillex4Source : public Reader {
 public:
  // The row of the import's table of formats: "quillex4".
  static Format format();

  // A folder holding the project file and the base, or a file that lists as such an archive.
  static bool recognizes(const std::filesystem::path& path);
  // The folder's name, or the archive's without "qlx"/"zip" and without a trailing backup stamp.
  static std::string collection_name(const std::filesystem::path& path);
  // When the cards last changed: the archive's backup stamp, else the base's time.
  static std::optional<std::int64_t> modified(const std::filesystem::path& path);
  // The listing of a folder or an archive that holds the project file and the base; `NotAnArchive` else,
  // `Incomplete` for a ZIP whose directory does not read.
  static ImportResult<SourceFiles> files(const std::filesystem::path& path);
  // False where `files` answers `NotAnArchive`.
  static bool may_open(const std::filesystem::path& path);
  static ImportResult<std::unique_ptr<Quillex4Source>> open(const OpenRequest& request);

  // The project tree; nothing when the project file is missing, over 64 MiB or unreadable.
  static std::optional<json::Value> project(const SourceFiles& files);

  Quillex4Source(std::filesystem::path path, SourceFiles files, std::vector<KnownFile> known_files,
                 std::string language, std::shared_ptr<const project::Labels> labels,
                 std::shared_ptr<boundary::ImportPlatform> platform);

  ImportResult<SourcePreview> preview() const override;
  ImportResult<std::pair<SourceContents, LineMaker>> contents(const std::string& scratch,
                                                              const std::string& at,
                                                              const std::string& by) const override;
  ImportResult<std::string> read(std::uint64_t entry) const override;
  ImportResult<void> copy(std::uint64_t entry, const std::string& target) const override;

 private:
  // Whether an attached file is one of the known files that are never brought.
  bool is_known(const ListedFile& file) const;

  std::filesystem::path path_;
  SourceFiles files_;
  std::vector<std::string> unread_;
  std::vector<KnownFile> known_files_;
  std::string language_;
  std::shared_ptr<const project::Labels> labels_;
  std::shared_ptr<boundary::ImportPlatform> platform_;
};

// A new folder under the system's temporary folder that only this user may enter, for a preview's private
// copy of a base; the caller removes it.
ImportResult<std::filesystem::path> private_scratch();

// The files an entry number names in `files`, read whole under `limit` or copied to `target`; what both
// older editions' readers answer for `read` and `copy`.
ImportResult<std::string> read_entry(const SourceFiles& files, std::uint64_t entry, std::uint64_t limit);
ImportResult<void> copy_entry(const SourceFiles& files, std::uint64_t entry, const std::string& target);

}  // namespace quillex::import::quillex4
