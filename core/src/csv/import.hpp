#pragma once

// One CSV file read into one family of a new collection: the header makes the fields, every other line a
// card, and whatever does not read becomes a refusal with its place in the file while the rest is read.
// The files of one source share one reading context: its images and its refusals.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "csv/choices.hpp"
#include "csv/packed_rows.hpp"
#include "csv/refusal.hpp"
#include "import/source_files.hpp"
#include "instant/zone.hpp"
#include "json/value.hpp"
#include "model/schema.hpp"
#include "services/services.hpp"

namespace quillex::csv::import {

using model::schema::FieldType;

// Where an image comes from: a file of this computer, a file of the ZIP source, or an address to download.
struct ImageSource {
  enum class Kind { Path, Name, Address };
  Kind kind = Kind::Path;
  std::string text;

  bool operator==(const ImageSource&) const = default;
};

// A kept column, which is a field of the family.
struct ColumnRead {
  std::string label;
  ChoiceList choices;
  // Values added to choices that the header declared.
  std::vector<std::string> choices_added;
  std::uint64_t stars = 5;
  bool title = false;
  FieldType type = FieldType::Text;

  bool operator==(const ColumnRead&) const = default;
};

struct Family {
  std::string name;
  std::vector<ColumnRead> columns;
  PackedRows rows;
};

// Where image references lead: the folder of the files, or the ZIP with the folder they lie in. A folder or
// a ZIP may come from anywhere, so its cells reach nothing outside it: a ZIP's only its own entries, a
// folder's only files inside the folder (links resolved). A lone file is the user's own table and may name
// any file of this computer.
struct Origin {
  std::filesystem::path folder;
  // Whether paths must lead inside `folder` (a folder source).
  bool confined = false;
  // The import road's files of a ZIP source; of two entries with one name, the later is the one read.
  std::shared_ptr<const quillex::import::SourceFiles> zip;
  // Empty, or the ZIP's top folder and "/".
  std::string prefix;
};

struct ReadingContext {
  // Where dates and times without offset are read.
  zone::Zone zone = zone::Zone::system();
  std::string language;
  boundary::ImportPlatform* platform = nullptr;
  Origin origin;
  // Each source once; the position is the image's entry number.
  std::vector<ImageSource> images;
  std::map<std::pair<ImageSource::Kind, std::string>, std::uint64_t> image_table;
  std::vector<CsvRefusal> refusals;
};

// One refusal, its message left empty until every file is read.
void push_refusal(ReadingContext& context, std::string_view file, std::uint64_t line, std::string_view column,
                  std::string_view text, CsvRefusalKind kind);

// The entry number of the image a reference names (an HTTP(S) address; a "file:" address, a "~/" path, an
// absolute path or one relative to the files), adding it the first time. A path to no regular file or no
// file of the ZIP, and a path that leaves a ZIP or a folder source, is refused as not found, a name the
// platform does not take for an image as no image.
std::optional<std::uint64_t> image_entry(ReadingContext& context, std::string_view reference,
                                         std::string_view file, std::uint64_t line, std::string_view column);

// Whether a path of an image may be read for the origin: always for a lone file; for a folder source, when
// the file it leads to, every link resolved, lies inside the folder.
bool may_read(const Origin& origin, const std::filesystem::path& path);

// The most columns a file may have: more than a spreadsheet has (16,384 in the common ones). A wider header,
// which no real table has, is refused before its columns cost anything: each costs a field, its plan and its
// place in every row.
inline constexpr std::size_t column_limit = 16'384;
struct TooManyColumns {
  std::size_t columns = 0;
};

// The family of one file, or none when it holds no record; refused only for a header past the column limit.
std::expected<std::optional<Family>, TooManyColumns> read_family(ReadingContext& context,
                                                                 std::string_view file_name,
                                                                 std::string bytes);

// The name without its extension when that is "csv", "tsv" or "txt" in any case.
std::string without_table_extension(std::string_view name);
// Whether the name ends with ".csv", ".tsv" or ".txt" in any case, the dot not its first character.
bool is_table_name(std::string_view name);

}  // namespace quillex::csv::import
