#pragma once

// The frame of an import: what every reader of a format answers, and the records that cross to the
// application. A reader (CSV, older editions, another program's library, an archive) implements `Reader`;
// `ImportSource` holds one and forwards each step of an import to it.
//
// The application's calling order: `preview` (and `csv_details`) while the sheet shows the source; then
// `contents` once, `downloads`, `read` of every image (from several threads at once), the `LineMaker` that
// `contents` gave, and `copy` of every kept file. A reader is shared between threads: every operation is
// const and must be safe to run concurrently with the others.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/import_problem.hpp"
#include "json/value.hpp"
#include "model/packed_lines.hpp"
#include "model/text_line.hpp"

namespace quillex::import {

template <class T>
using ImportResult = std::expected<T, ImportProblem>;

enum class ImageKind {
  // The image of a field: its first frame, whatever the decoder reads.
  Field,
  // One image of a gallery: a single image, else it stays a file.
  Attached,
};

// A file kept as it is, outside the collection, under "<family>/<title> (<card>)/".
struct SourceFile {
  std::uint64_t entry = 0;  // what `copy` takes
  std::string family;       // ids in the source's lines
  std::string card;
  std::string card_label;  // what the card's folder says after the title, or alone
  std::string name;        // its file name
  std::string label;       // its name in the source, for the report

  bool operator==(const SourceFile&) const = default;
};

struct SourceImage {
  std::uint64_t entry = 0;  // what the lines know it by, and what `read` takes
  ImageKind kind = ImageKind::Field;
  std::string label;
  // What it becomes when no decoder reads it; nothing: it is counted as unread.
  std::optional<SourceFile> as_file;

  bool operator==(const SourceImage&) const = default;
};

struct SourceContents {
  std::vector<SourceImage> images;
  std::vector<SourceFile> files;
  // What the source already knows it will not bring: labels for the report.
  std::vector<std::string> unread;

  bool operator==(const SourceContents&) const = default;
};

// An image named by its web address: the application downloads it to `target` before the images are read.
struct SourceDownload {
  std::uint64_t entry = 0;
  std::string address;
  std::string target;

  bool operator==(const SourceDownload&) const = default;
};

struct SourcePreview {
  std::string name;
  std::string exported_at;  // an instant text of the lines
  std::string platform;     // the format's extension
  std::uint64_t cards = 0;
  std::uint64_t trashed_cards = 0;
  std::uint64_t images = 0;

  bool operator==(const SourcePreview&) const = default;
};

// What the preview of a CSV source shows beyond the counts of every format. The CSV reader fills it; it is
// declared here because the reader interface hands it out.
// Why a line, a value or the options of a column of a CSV file are refused.
struct CsvRefusalKind {
  // In the order in which they cross the exported interface.
  enum class Case {
    // A line with more cells than the header: the whole line.
    TooManyCells,
    // A value that does not read as its type.
    NotOfType,
    // An image whose path or address leads nowhere.
    ImageNotFound,
    // A file that is no image.
    NotAnImage,
    // Options in the brackets of the header that the type does not take, or that do not read.
    OptionRefused,
  };

  Case kind = Case::TooManyCells;
  // `NotOfType` only: the type as the lines name it, or "creation" for the cards' date of creation.
  std::string type_name;

  bool operator==(const CsvRefusalKind&) const = default;
};

struct CsvRefusal {
  // The CSV file, for a source of several.
  std::string file;
  // From 1; the header's line for options.
  std::uint64_t line = 0;
  // The column's label; empty for a whole line.
  std::string column;
  // What the cell held (the options' text for options).
  std::string text;
  CsvRefusalKind kind;
  // What the preview says of it, in the language of the source.
  std::string message;

  bool operator==(const CsvRefusal&) const = default;
};

struct CsvFieldPreview {
  std::string name;
  // As the lines name the type: "number", "dateTime".
  std::string type_name;
  // As the application shows it, in the source's language.
  std::string type_label;
  std::vector<std::string> choices_added;
  bool title = false;

  bool operator==(const CsvFieldPreview&) const = default;
};

struct CsvFamilyPreview {
  std::string name;
  std::uint64_t cards = 0;
  std::vector<CsvFieldPreview> fields;

  bool operator==(const CsvFamilyPreview&) const = default;
};

struct CsvPreview {
  std::string name;
  std::vector<CsvFamilyPreview> families;
  std::vector<CsvRefusal> refusals;
  // Images that are a file or a ZIP entry.
  std::uint64_t images_found = 0;
  // Images given by a web address.
  std::uint64_t images_to_download = 0;

  bool operator==(const CsvPreview&) const = default;
};

// The lines of the new collection: the model and the cards, each {table: {line id: line}}.
struct SourceLines {
  json::Object model;
  json::Object cards;
  // The cards' lines packed, in place of `cards`, from a reader that makes many at once.
  std::optional<model::lines::PackedLines> packed_cards;
  // Lines of the model kept with their list of texts as its text, beside `model`: a field of many choices.
  std::vector<model::lines::TextLine> text_model;

  // The cards' lines as the tables of the JSON form, whichever way they came, taken out of the part.
  json::Object take_cards() {
    if (!packed_cards) return std::move(cards);
    json::Object tables = packed_cards->tables();
    packed_cards.reset();
    return tables;
  }
  // The model's lines as the tables of the JSON form, whichever way they came, taken out of the part.
  json::Object take_model() {
    for (const model::lines::TextLine& line : text_model) {
      json::Value& table = model[line.table()];
      if (!table.is_object()) table = json::Object();
      table.as_object()->insert_or_assign(line.id(), line.json());
    }
    text_model.clear();
    return std::move(model);
  }
};

// Made by `contents`, called any number of times from any thread with the name the application gave each
// image it wrote, by entry.
using ImageNames = std::unordered_map<std::uint64_t, std::string>;
using LineMaker = std::function<ImportResult<SourceLines>(const ImageNames& images)>;
// Takes one part of the lines; a failure stops the parts.
using LinePartTaker = std::function<ImportResult<void>(SourceLines part)>;
// How the parts leave the source: as it was, or spent by their last use (a new collection written from
// them), when the reader may let go of what each part is made from once it is taken and makes no lines
// after (`DamagedStructure`); what the preview shows stays.
enum class Parting { keeping, spending };

class Reader {
 public:
  virtual ~Reader() = default;

  virtual ImportResult<SourcePreview> preview() const = 0;
  // `scratch` is a folder of the import where the reader may put private copies; `at` and `by` mark the
  // lines of the new collection.
  virtual ImportResult<std::pair<SourceContents, LineMaker>> contents(const std::string& scratch,
                                                                      const std::string& at,
                                                                      const std::string& by) const = 0;
  // The whole bytes of one image.
  virtual ImportResult<std::string> read(std::uint64_t entry) const = 0;
  // Writes one kept file at `target`. A reader that keeps no files leaves this default.
  virtual ImportResult<void> copy(std::uint64_t, const std::string&) const {
    return std::unexpected(ImportProblem::of(ImportProblem::Kind::Damaged));
  }
  // The images to download before they are read; only a CSV names any.
  virtual std::vector<SourceDownload> downloads() const { return {}; }
  virtual std::optional<CsvPreview> csv_details() const { return std::nullopt; }
  // The lines of the `LineMaker` that `contents` gave last, in parts (the CSV's model first, the library's
  // last, as its cards decide it), for a source whose lines are many; none for a reader that makes them
  // whole only.
  virtual std::optional<ImportResult<void>> lines_in_parts(const ImageNames&, const LinePartTaker&,
                                                           Parting) const {
    return std::nullopt;
  }
  // The same parts, each made once the images it cites are settled: `names_of` answers the names among the
  // entries asked, or none once the import stopped, when no part is made. None for a reader that needs
  // every name first.
  using PartNames = std::function<std::optional<ImageNames>(std::span<const std::uint64_t> entries)>;
  virtual std::optional<ImportResult<void>> lines_in_parts_as_named(const PartNames&,
                                                                    const LinePartTaker&) const {
    return std::nullopt;
  }
};

}  // namespace quillex::import
