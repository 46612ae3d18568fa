#pragma once

// A CSV source on the import road: what an opened `CsvSource` answers to the import's reader interface (its
// preview, the images its cells name, their bytes, the addresses to download and the lines of the new
// collection), and its row in the import's table of formats.
//
//   const import::Format formats[] = {csv::import::format()};
//   auto source = import::ImportSource::open(formats, "csv", {path, labels, "fr", platform});

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "csv/source.hpp"
#include "import/import_source.hpp"
#include "import/reader.hpp"

namespace quillex::csv::import {

namespace frame = quillex::import;

class CsvReader final : public frame::Reader {
 public:
  // `path` is what was opened: its modification time dates the preview.
  CsvReader(CsvSource source, std::filesystem::path path)
      : source_(std::move(source)), parsed_(source_.spendable()), path_(std::move(path)) {}

  // The cards of every family, the images of every kind, dated by the opened path (or now).
  frame::ImportResult<frame::SourcePreview> preview() const override;
  // Remembers the scratch folder, where the addresses are downloaded; every image is a gallery's.
  frame::ImportResult<std::pair<frame::SourceContents, frame::LineMaker>> contents(
      const std::string& scratch, const std::string& at, const std::string& by) const override;
  // One image, at most 256 MiB: a file of this computer, of the ZIP, or downloaded into the scratch folder.
  // `Damaged` for an unknown entry, a file missing or unreadable, an address not downloaded.
  frame::ImportResult<std::string> read(std::uint64_t entry) const override;
  // The images named by address, with their targets; none before `contents`.
  std::vector<frame::SourceDownload> downloads() const override;
  std::optional<frame::CsvPreview> csv_details() const override { return source_.details(); }
  // The lines by parts of at most about `lines_per_part` lines, marked as the last `contents` asked; none
  // before it. Spending them lets go of the choices and the rows as the parts are taken.
  std::optional<frame::ImportResult<void>> lines_in_parts(const frame::ImageNames& images,
                                                          const frame::LinePartTaker& take,
                                                          frame::Parting parting) const override;

  static constexpr std::size_t lines_per_part = 2048;

 private:
  std::optional<std::filesystem::path> scratch() const;

  // Whether the lines were spent, under the lock that every making of lines holds: none is made after.
  struct Lines {
    std::mutex lock;
    bool spent = false;
  };

  CsvSource source_;
  // The source's own, let go of in part once the lines are spent; its counts and columns stay.
  std::shared_ptr<Parsed> parsed_;
  std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
  std::filesystem::path path_;
  mutable std::mutex scratch_lock_;
  mutable std::optional<std::filesystem::path> scratch_;
  // The instant and device of the last `contents`, which mark the lines.
  mutable std::optional<std::pair<std::string, std::string>> marks_;
};

// The CSV row of the import's table of formats: id "csv", recognised, named and opened by `CsvSource`, dated
// by the path itself.
frame::Format format();

}  // namespace quillex::csv::import
