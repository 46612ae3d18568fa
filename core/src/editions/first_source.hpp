#pragma once

// A collection of the first edition as an import source: a folder holding its base "datas/db.sqlite3",
// one mask per family under "mask/", its sidebar in "interface.xml" and the files of its cards under
// "datas/datas_files/<table>/<card>/" (a field's image "<field>.jpg", "gallery/" and "files/"). Its masks
// become a project of the fourth edition's shape, and a private copy of its base is brought to the fourth
// edition's form, so that the fourth edition's base reader converts the rest. Nothing in the folder is
// ever written.
//
//   const import::Format formats[] = {..., quillex1::Quillex1Source::format()};
//   auto source = ImportSource::open(formats, "quillex1", {path, labels, "fr", platform});

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editions/fourth_base.hpp"
#include "editions/project.hpp"
#include "import/import_source.hpp"
#include "import/reader.hpp"
#include "import/source_files.hpp"

namespace quillex::import::quillex1 {

using older_editions::CardFile;

// The files under "datas/datas_files/", sorted: `name` is the field's name for an image, the whole file
// name otherwise.
struct DataFiles {
  std::vector<CardFile> images;
  // Gallery images and kept files together: which of them are images the application says.
  std::vector<CardFile> files;
  // What the import will not bring, for the report.
  std::vector<std::string> unread;
};

DataFiles files_and_images(const SourceFiles& files);

// The project of the masks and the interface file; `DamagedStructure` without any mask, or with one that
// does not read within 64 MiB. An interface file that does not read is left out.
ImportResult<json::Value> read_project(const SourceFiles& files, std::string_view language);

class Quillex1Source : public Reader {
 public:
  // The row of the import's table of formats: "quillex1".
  static Format format();

  // A folder (not a link) holding "datas/db.sqlite3" and a mask, and no fourth-edition project file.
  static bool recognizes(const std::filesystem::path& path);
  // The folder's name without "quillex".
  static std::string collection_name(const std::filesystem::path& path);
  // When the base last changed.
  static std::optional<std::int64_t> modified(const std::filesystem::path& path);
  // Only what it recognizes: anything else it answers `NotAnArchive`.
  static bool may_open(const std::filesystem::path& path) { return recognizes(path); }
  static ImportResult<std::unique_ptr<Quillex1Source>> open(const OpenRequest& request);

  Quillex1Source(std::filesystem::path path, SourceFiles files, std::string language,
                 std::shared_ptr<const quillex4::project::Labels> labels,
                 std::shared_ptr<boundary::ImportPlatform> platform);

  ImportResult<SourcePreview> preview() const override;
  ImportResult<std::pair<SourceContents, LineMaker>> contents(const std::string& scratch,
                                                              const std::string& at,
                                                              const std::string& by) const override;
  ImportResult<std::string> read(std::uint64_t entry) const override;
  ImportResult<void> copy(std::uint64_t entry, const std::string& target) const override;

 private:
  // The fourth edition's base reader over what the folder holds.
  quillex4::Quillex4Base base(json::Value project, DataFiles sorted) const;

  std::filesystem::path path_;
  SourceFiles files_;
  std::string language_;
  std::shared_ptr<const quillex4::project::Labels> labels_;
  std::shared_ptr<boundary::ImportPlatform> platform_;
};

// The copy of a first-edition base brought to the fourth edition's form: a loan kept in the three columns
// "reserved_loan_borrower", "reserved_loan_date_start" and "reserved_loan_date_end" copied into the loan
// field's own columns, and each price text cut to its first word (the amount without its currency).
ImportResult<void> repair_base(const std::filesystem::path& copy, const json::Value& project);

}  // namespace quillex::import::quillex1
