#pragma once

// A CSV source of the import: a ".csv", ".tsv" or ".txt" file, a folder of them, or a ZIP of them at its
// root or in its single top folder. Opening reads every file at once, one family per file; what does not
// read is kept as refusals with its place, shown by the preview. The later steps of the import use only
// what opening kept.
//
//   auto source = CsvSource::open(path, "fr", platform);
//   CsvPreview preview = source->details();
//   auto [model, cards] = csv::import::lines(source->parsed()->families, names, at, by);

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv/import.hpp"
#include "import/reader.hpp"
#include "json/import_problem.hpp"
#include "model/lines.hpp"

namespace quillex::csv {

using ::quillex::import::CsvFamilyPreview;
using ::quillex::import::CsvFieldPreview;
using ::quillex::import::CsvPreview;

}  // namespace quillex::csv

namespace quillex::csv::import {

// What opening read.
struct Parsed {
  std::string name;
  std::vector<Family> families;
  std::vector<ImageSource> images;
  std::vector<CsvRefusal> refusals;
  std::string language;
};

// A file's size past which it is refused.
inline constexpr std::uint64_t file_limit = 512ULL << 20;

class CsvSource {
 public:
  // A folder holding a table, a ZIP holding tables, or a regular table file; no file's contents are read.
  static bool recognizes(const std::filesystem::path& path);
  // The last component without a table or ZIP extension, and without " (CSV)" unless it is a lone table.
  static std::string collection_name(const std::filesystem::path& path);
  // Reads every file of the source in one reading context; the first failure ends it.
  static std::expected<CsvSource, quillex::import::ImportProblem> open(const std::filesystem::path& path,
                                                                       std::string_view language,
                                                                       boundary::ImportPlatform& platform);

  // A new copy of what the preview shows.
  CsvPreview details() const;

  const Origin& origin() const { return origin_; }
  std::shared_ptr<const Parsed> parsed() const { return parsed_; }
  // The same, for the lines' last use to let go of what it no longer reads (`lines_in_parts_spending`).
  const std::shared_ptr<Parsed>& spendable() { return parsed_; }

 private:
  CsvSource(Origin origin, std::shared_ptr<Parsed> parsed)
      : origin_(std::move(origin)), parsed_(std::move(parsed)) {}

  Origin origin_;
  std::shared_ptr<Parsed> parsed_;
};

// The regular table files of a folder (links not followed), sorted as the platform compares their paths.
std::vector<std::filesystem::path> csv_files_in(const std::filesystem::path& folder);

struct ZipTables {
  std::vector<std::string> names;
  std::string prefix;

  bool operator==(const ZipTables&) const = default;
};
// The table entries at the ZIP's root, else in its single top folder (not "__MACOSX…").
ZipTables csv_entries_in(const std::vector<std::string>& names);

// The bytes of a file of the disk (links followed), refused as too large past the limit before they are
// read; a failure of the system is `Io` with its text.
std::expected<std::string, quillex::import::ImportProblem> disk_file(const std::filesystem::path& path,
                                                                     std::uint64_t limit);

// "<scratch>/downloads/<entry>": where the application downloads the image of an address.
std::filesystem::path download_target(const std::filesystem::path& scratch, std::uint64_t entry);

// The lines of the new collection: the model ("families", "fields") and the cards ("cards", "values",
// "items"), every line marked with the instant and the device. Images without a name are left out.
std::pair<model::lines::LineState, model::lines::LineState> lines(
    const std::vector<Family>& families, const std::map<std::uint64_t, std::string>& names,
    std::string_view at, std::string_view by);
// The same lines in parts, so that a large import never holds them whole: the model first, then the cards
// of each family in groups that reach about `lines_per_part` lines, fewer for a small file (a card with its
// values and items is never cut), so that a wide row weighs as much as many narrow ones. The model comes in
// parts of an eighth as many lines, each the tables of the JSON form ({table: {id: line}}), each part of
// cards those lines packed. `take` is given each part in turn;
// when it answers false the walk stops and the answer is false.
bool lines_in_parts(const std::vector<Family>& families, const std::map<std::uint64_t, std::string>& names,
                    std::string_view at, std::string_view by, std::size_t lines_per_part,
                    const std::function<bool(quillex::import::SourceLines&&)>& take);
// The same parts as the lines' last use, a new collection written from them: each column's choices are let
// go of once its field's line holds them, and each family's rows once its cards are made, so that neither is
// held beside the base that grows from them. What the preview shows (the counts, the columns) stays.
bool lines_in_parts_spending(std::vector<Family>& families, const std::map<std::uint64_t, std::string>& names,
                             std::string_view at, std::string_view by, std::size_t lines_per_part,
                             const std::function<bool(quillex::import::SourceLines&&)>& take);
void put_value(model::lines::LineState& cards, std::string_view card, std::string_view field,
               json::Value value, std::string_view at, std::string_view by);

}  // namespace quillex::csv::import
