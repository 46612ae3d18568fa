#pragma once

// The export of one collection as CSV files: inside the folder the user chose, a folder named after the
// collection followed by " (CSV)", one file per family (a typed header, one row per card not in the trash,
// the creation instant last) and the images the cards show under "images/<file stem>/". The base is read
// in one read transaction and never written; the folder is written as "<name>.partial", each file read
// back, and renamed only at the end.
//
//   auto written = csv::csv_write({destination, "Livres", base, CsvSeparator::Semicolon, "fr"}, platform);

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/problem.hpp"
#include "archive/writer.hpp"
#include "instant/zone.hpp"
#include "model/schema.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::csv {

// The separator of cells; the decimal mark of numbers follows it (a comma with the semicolon).
enum class CsvSeparator { Semicolon, Comma, Tab };

struct CsvWriteRequest {
  // The folder the user chose; the export makes a folder of its own in it.
  std::string destination;
  std::string name;
  std::string base;
  CsvSeparator separator = CsvSeparator::Semicolon;
  // The words of the header and of a checkbox.
  std::string language;

  bool operator==(const CsvWriteRequest&) const = default;
};

struct CsvWritten {
  // The folder under its final name.
  std::string folder;
  std::uint64_t families = 0;
  std::uint64_t cards = 0;
  std::uint64_t images = 0;
  // Images left out (not on this device at their large size, not what their name says, or not copied),
  // each once, in byte order.
  std::vector<std::string> images_missing;

  bool operator==(const CsvWritten&) const = default;
};

archive::ArchiveResult<CsvWritten> csv_write(const CsvWriteRequest& request,
                                             archive::ArchiveWriteSource& source);
// The collection's name made valid as a file name, then " (CSV)".
std::string csv_folder_name(std::string_view collection);
// The scratch folder an export of the collection into `destination` writes: that of the first folder name
// whose folder and scratch are both free, so that nothing already there is ever replaced or removed.
std::string csv_scratch_folder(std::string_view destination, std::string_view collection);
// A list separator of one byte (tab, "," or ";") decides; otherwise a decimal comma gives the semicolon.
CsvSeparator csv_default_separator(std::optional<std::string_view> list_separator,
                                   std::string_view decimal_separator);

}  // namespace quillex::csv

namespace quillex::csv::export_ {

using model::schema::Family;
using model::schema::Field;
using Taken = platform_text::KeyedSet<platform_text::Canonical>;

// What the writer carries for the whole export.
struct Writer {
  zone::Zone zone = zone::Zone::system();
  std::string destination;
  std::string name;
  std::string language;
  CsvSeparator separator = CsvSeparator::Semicolon;
  // A family's text is handed to its file in blocks of this size at least, each ending after a row; the
  // file is read back in those blocks at once.
  std::size_t block_bytes = std::size_t{4} << 20;

  char cell_separator() const;
  char decimal() const;
  std::string_view extension() const;
};

// "<stem>.<extension>", else "<stem> 2.<extension>" and on: the first whose lower case the set does not
// hold (under canonical equivalence); its lower case joins the set.
std::string unique_name(std::string_view stem, std::string_view extension, Taken& taken);

// The copies of the images beside the files: each image copied once per export, named after the card that
// first shows it.
struct ImageCopies {
  // By image name: the relative path of its copy, or none; for the whole export.
  std::map<std::string, std::optional<std::string>, std::less<>> answers;
  archive::ArchiveWriteSource* source = nullptr;
  std::string folder;
  // The current family file's name without its extension.
  std::string family_folder;
  // The current card's title, trimmed, or "image".
  std::string base_name;
  // The file names given in the current family's image folder, in lower case.
  Taken used_names;
  std::uint64_t copied = 0;
  // In order of first failure, each once.
  platform_text::KeyedSet<platform_text::Canonical> missing;
};

// "images/<family folder>/<file name>", or none when the image is not on this device at its large size,
// its bytes are not its name, or its copy fails.
std::optional<std::string> image_copy(ImageCopies& copies, const std::string& name);
std::optional<std::string> cell_image_path(
    const std::map<std::string, std::optional<std::string>, std::less<>>& answers, std::string_view name);

struct FamilyToWrite {
  Family family;
  // In column order: the wide layout's reading order, then the fields it does not show.
  std::vector<Field> columns;
  // Unique in the export folder.
  std::string file;
  // The id of the field whose value names the card's image files.
  std::optional<std::string> title;
};

struct CardToWrite {
  // Its place in the reading's cards.
  std::size_t position = 0;
  // The card line's "createdAt" when it is a text, kept by the export for as long as it writes.
  std::optional<std::string_view> created;
};

// What the family files give back.
struct FilesWritten {
  std::uint64_t families = 0;
  std::uint64_t cards = 0;
  std::uint64_t images = 0;
  std::vector<std::string> images_missing;
};

// Reads a written family file back from the disk in the blocks it was written in, which end at `ends` (the
// last at the file's end), each on a thread of its own: `Damaged` unless the file is as long, every block
// ends where a record does, the first record's cells are `header` and `rows` records follow it.
archive::ArchiveResult<void> read_back(const std::string& path, char separator,
                                       const std::vector<std::string>& header,
                                       std::span<const std::uint64_t> ends, std::uint64_t rows);

// Begins the read transaction, writes, and ends it on every path.
archive::ArchiveResult<CsvWritten> write(const Writer& writer, archive::writer::LineSource& lines,
                                         archive::ArchiveWriteSource& platform);
// Everything inside the read transaction: plan, check the room, make the partial folder, write, rename.
// `connections` as `write_partial` has them.
archive::ArchiveResult<CsvWritten> write_reading(const Writer& writer, archive::writer::LineSource& lines,
                                                 archive::ArchiveWriteSource& platform,
                                                 std::size_t connections);
// The family files into the partial folder, each read back; `connections` read the columns at once when the
// source keeps them, else 0.
archive::ArchiveResult<FilesWritten> write_partial(const Writer& writer,
                                                   const std::vector<FamilyToWrite>& families,
                                                   const std::vector<std::vector<CardToWrite>>& cards,
                                                   archive::writer::Reading& reading,
                                                   archive::ArchiveWriteSource& platform, std::uint64_t total,
                                                   const std::string& folder, std::size_t connections);

}  // namespace quillex::csv::export_
