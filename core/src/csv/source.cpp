/*
 * Finds the tables behind a path and reads them into one parsed result that the preview and the
 * later steps share. `open` lets `gathered` choose the files and the way each is fetched, then
 * passes their bytes one file at a time to `read_family`, with a single `ReadingContext`
 * collecting images and refusals across files. The refusals get their messages after that loop,
 * and the context's lists then move into `Parsed`. For folders and ZIPs, `recognizes` goes through
 * the same `csv_files_in` and `csv_entries_in`, so a change to which files count reaches both.
 */
#include "csv/source.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "csv/text.hpp"
#include "csv/words.hpp"
#include "foundation/disk.hpp"
#include "images/folder.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"
#include "platform_text/paths.hpp"

namespace quillex::csv::import {

namespace {

using quillex::import::ImportProblem;
using quillex::import::SourceFiles;
using ProblemKind = ImportProblem::Kind;

enum class PathKind { Missing, Folder, Regular, Other };

// Looks at the path itself, not at what a link leads to: a link is `Other`, so a link to a folder
// is not listed and a link to a table is not taken as a lone table. A path that `lstat` cannot
// look at, for whatever reason, counts as `Missing`.
PathKind kind_of(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return PathKind::Missing;
  if (S_ISDIR(status.st_mode)) return PathKind::Folder;
  if (S_ISREG(status.st_mode)) return PathKind::Regular;
  return PathKind::Other;
}

std::string last_component(const std::filesystem::path& path) {
  return platform_text::utf8_lossy_text(platform_text::last_path_component(path.string()));
}

// The three letters after a dot in fourth-last place, ASCII capitals lowered: "Notes.CSV" gives
// "csv". A bare ".csv" is under five bytes and gives none. When the answer is not empty, callers
// can cut exactly four bytes off the name.
std::string extension_of(std::string_view name) {
  if (name.size() < 5 || name[name.size() - 4] != '.') return {};
  std::string extension(name.substr(name.size() - 3));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// "Verbs (CSV)" becomes "Verbs", while a name that is nothing but the suffix stays whole, so the
// cut never leaves an empty name.
std::string without_export_suffix(std::string name) {
  constexpr std::string_view suffix = " (CSV)";
  if (platform_text::has_suffix(name, suffix) && platform_text::count(name) > platform_text::count(suffix)) {
    return std::string(platform_text::drop_last(name, platform_text::count(suffix)));
  }
  return name;
}

std::unexpected<ImportProblem> problem(ProblemKind kind) { return std::unexpected(ImportProblem::of(kind)); }

std::vector<std::string> names_of(const SourceFiles& files) {
  std::vector<std::string> names;
  names.reserve(files.files().size());
  for (const quillex::import::ListedFile& file : files.files()) names.push_back(file.name);
  return names;
}

// One file of a source: its name, and how its bytes are read when its turn comes, so that only one file's
// bytes are held at a time.
struct GatheredFile {
  std::string name;
  // Called after `gathered` has returned, so the function must own what it reads from: a copy of
  // the path, or a share of the open archive.
  std::function<std::expected<std::string, ImportProblem>()> bytes;
};

struct Gathered {
  std::vector<GatheredFile> files;
  std::string name;
  Origin origin;
};

// The order of the tests decides: a folder named "x.zip" is listed as a folder, and a ZIP is
// opened even through a link, while a lone table must be a regular file. Finding no table in a
// folder or a ZIP is not a failure here; `open` turns the empty list into `NotAnArchive`.
std::expected<Gathered, ImportProblem> gathered(const std::filesystem::path& path) {
  Gathered gathered;
  const PathKind kind = kind_of(path);
  const std::string last = last_component(path);
  if (kind == PathKind::Folder) {
    for (const std::filesystem::path& file : csv_files_in(path)) {
      gathered.files.push_back({last_component(file), [file] { return disk_file(file, file_limit); }});
    }
    gathered.name = without_export_suffix(last);
    gathered.origin.folder = path;
    gathered.origin.confined = true;
    return gathered;
  }
  const std::string extension = extension_of(last);
  if (extension == "zip") {
    auto zip = SourceFiles::zip(path);
    if (!zip) return problem(ProblemKind::NotAnArchive);
    // Shared between the closures below and `origin.zip`. The `file` pointers they capture point
    // into this object, so it has to live as long as the last closure.
    auto files = std::make_shared<const SourceFiles>(std::move(*zip));
    ZipTables tables = csv_entries_in(names_of(*files));
    // A name written twice is one table: the later entry, read once.
    std::vector<bool> taken(files->files().size());
    for (const std::string& name : tables.names) {
      const quillex::import::ListedFile* file = files->by_name(name);
      if (!file) return problem(ProblemKind::Damaged);
      if (taken[file->index]) continue;
      taken[file->index] = true;
      // At the ZIP's root there is no slash: `rfind` gives `npos`, adding 1 wraps to 0, and the
      // whole name is kept. "Deck/a.csv" gives "a.csv".
      gathered.files.push_back(
          {name.substr(name.rfind('/') + 1), [files, file]() -> std::expected<std::string, ImportProblem> {
             auto bytes = files->read(*file, file_limit);
             if (!bytes) return problem(ProblemKind::DamagedStructure);
             return std::move(*bytes);
           }});
    }
    gathered.name = without_export_suffix(last.substr(0, last.size() - 4));
    gathered.origin.zip = std::move(files);
    gathered.origin.prefix = std::move(tables.prefix);
    return gathered;
  }
  if (is_table_name(last)) {
    if (kind != PathKind::Regular) return problem(ProblemKind::NotAnArchive);
    gathered.files.push_back({last, [path] { return disk_file(path, file_limit); }});
    gathered.name = without_table_extension(last);
    // Unlike a folder source, a lone table leaves `confined` untouched and takes the folder it
    // lies in as its origin.
    gathered.origin.folder = path.parent_path();
    return gathered;
  }
  return problem(ProblemKind::NotAnArchive);
}

// The names at the prefix with no further folder and a table extension.
std::vector<std::string> tables_under(const std::vector<std::string>& names, std::string_view prefix) {
  std::vector<std::string> tables;
  for (const std::string& name : names) {
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    // Under "Deck/", "Deck/a.csv" is taken and "Deck/old/b.csv" is not, its rest still holding a
    // slash. An empty prefix matches every name, which selects the root.
    if (rest.find('/') == std::string_view::npos && is_table_name(rest)) tables.push_back(name);
  }
  return tables;
}

}  // namespace

bool CsvSource::recognizes(const std::filesystem::path& path) {
  const PathKind kind = kind_of(path);
  if (kind == PathKind::Folder) return !csv_files_in(path).empty();
  const std::string extension = extension_of(last_component(path));
  if (extension == "zip") {
    if (kind == PathKind::Missing) return false;
    const auto zip = SourceFiles::zip(path);
    return zip && !csv_entries_in(names_of(*zip)).names.empty();
  }
  return (extension == "csv" || extension == "tsv" || extension == "txt") && kind == PathKind::Regular;
}

std::string CsvSource::collection_name(const std::filesystem::path& path) {
  std::string name = last_component(path);
  if (kind_of(path) == PathKind::Folder) return without_export_suffix(std::move(name));
  const std::string extension = extension_of(name);
  if (extension == "zip" || extension == "csv" || extension == "tsv" || extension == "txt") {
    name.resize(name.size() - 4);
  }
  return without_export_suffix(std::move(name));
}

// Nothing partial comes out: a file that cannot be fetched, or one with too many columns, ends the
// whole opening. Cells that do not read end nothing; they gather in `context.refusals`.
std::expected<CsvSource, ImportProblem> CsvSource::open(const std::filesystem::path& path,
                                                        std::string_view language,
                                                        boundary::ImportPlatform& platform) {
  auto source = gathered(path);
  if (!source) return std::unexpected(source.error());
  if (source->files.empty()) return problem(ProblemKind::NotAnArchive);
  ReadingContext context;
  context.language = std::string(language);
  context.platform = &platform;
  // A copy, because `source->origin` is still to be moved into the result at the end.
  context.origin = source->origin;
  auto parsed = std::make_shared<Parsed>();
  for (const GatheredFile& file : source->files) {
    auto bytes = file.bytes();
    if (!bytes) return std::unexpected(bytes.error());
    auto family = read_family(context, file.name, std::move(*bytes));
    if (!family) {
      return std::unexpected(ImportProblem::too_many_columns(
          words::filled("csv.tooManyColumns", language,
                        {{"file", file.name},
                         {"count", words::count(family.error().columns, language)},
                         {"limit", words::count(column_limit, language)}})));
    }
    // A file may be read without failure and still give no family; it is passed over, and the
    // source fails only when no file gave one.
    if (*family) parsed->families.push_back(std::move(**family));
  }
  if (parsed->families.empty()) return problem(ProblemKind::NotAnArchive);
  // Counts the files gathered, not the families kept: with two files of which one gave no family,
  // the messages still name the file.
  const bool with_file = source->files.size() >= 2;
  for (CsvRefusal& refusal : context.refusals) refusal.message = words::refusal(refusal, with_file, language);
  parsed->name = std::move(source->name);
  parsed->images = std::move(context.images);
  parsed->refusals = std::move(context.refusals);
  parsed->language = std::string(language);
  return CsvSource(std::move(source->origin), std::move(parsed));
}

// Counts images by kind, an address being one to download, and builds the rest from `parsed_`.
// Type labels come out in the language given to `open`, which is why `Parsed` keeps it.
CsvPreview CsvSource::details() const {
  CsvPreview preview;
  preview.name = parsed_->name;
  for (const ImageSource& image : parsed_->images) {
    ++(image.kind == ImageSource::Kind::Address ? preview.images_to_download : preview.images_found);
  }
  for (const Family& family : parsed_->families) {
    CsvFamilyPreview shown{family.name, family.rows.size(), {}};
    for (const ColumnRead& column : family.columns) {
      shown.fields.push_back({column.label, std::string(column.type.name()),
                              words::type_label(column.type, parsed_->language), column.choices_added,
                              column.title});
    }
    preview.families.push_back(std::move(shown));
  }
  preview.refusals = parsed_->refusals;
  return preview;
}

// A folder that cannot be opened gives an empty list, as one without tables does.
std::vector<std::filesystem::path> csv_files_in(const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, std::filesystem::path>> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code typed;
    // `is_regular_file` follows links, so a link to a regular file passes it and needs the second
    // test to be left out.
    if (!it->is_regular_file(typed) || it->is_symlink(typed)) continue;
    const std::filesystem::path& path = it->path();
    if (is_table_name(path.filename().string()))
      files.emplace_back(platform_text::utf8_lossy_text(path.string()), path);
  }
  // The stable sort leaves paths whose texts compare equal in the order the folder gave them.
  std::stable_sort(files.begin(), files.end(),
                   [](const auto& a, const auto& b) { return platform_text::less(a.first, b.first); });
  std::vector<std::filesystem::path> paths;
  for (auto& [text, path] : files) paths.push_back(std::move(path));
  return paths;
}

// Tables at the root win, and those in folders are then ignored. Otherwise the names must share
// one top folder: "Deck/a.csv" with "Deck/img/x.png" gives the prefix "Deck/" and one table, while
// "A/a.csv" with "B/b.csv" gives none. Names without a slash do not count as folders.
ZipTables csv_entries_in(const std::vector<std::string>& names) {
  if (auto root = tables_under(names, ""); !root.empty()) return {std::move(root), ""};
  std::optional<std::string> top;
  for (const std::string& name : names) {
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos) continue;
    const std::string folder = name.substr(0, slash);
    if (top && *top != folder) return {};
    top = folder;
  }
  if (!top || top->starts_with("__MACOSX")) return {};
  std::string prefix = *top + "/";
  auto tables = tables_under(names, prefix);
  if (tables.empty()) return {};
  return {std::move(tables), std::move(prefix)};
}

std::expected<std::string, ImportProblem> disk_file(const std::filesystem::path& path, std::uint64_t limit) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0)
    return std::unexpected(ImportProblem::io(archive::disk::error_text(errno)));
  // A file of exactly `limit` bytes is accepted. Testing the size first keeps an oversized file
  // from being loaded at all.
  if (static_cast<std::uint64_t>(status.st_size) > limit) return problem(ProblemKind::TooLarge);
  auto bytes = images::folder::read_file(path);
  if (!bytes) return std::unexpected(ImportProblem::io(bytes.error().message));
  return std::move(*bytes);
}

std::filesystem::path download_target(const std::filesystem::path& scratch, std::uint64_t entry) {
  return scratch / "downloads" / platform_text::decimal(entry);
}

}  // namespace quillex::csv::import
