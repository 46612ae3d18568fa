/*
 * Reads an older collection, as a folder or a ZIP, for the import. files lists the path and
 * refuses one without the project file or the base; open keeps that listing in the object, and
 * read and copy take entry numbers as positions in it. preview and contents sort the listed files
 * by their top folder, copy the base and hand everything to Quillex4Base. preview deletes its copy
 * before it returns, while contents leaves its copy in the caller's scratch folder for the line
 * maker.
 */
#include "editions/fourth_source.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "editions/fourth_base.hpp"
#include "fingerprint/fingerprint.hpp"
#include "foundation/disk.hpp"
#include "import/names.hpp"
#include "instant/instant.hpp"
#include "instant/zone.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/paths.hpp"

namespace quillex::import::quillex4 {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view project_name = "quillex_project.xml";
constexpr std::string_view base_name = "datas/db.sqlite3";
constexpr std::string_view copy_name = "quillex4.sqlite3";
constexpr std::string_view card_index_name = "$card_file_entries.xml";
constexpr std::uint64_t project_limit = 64ULL << 20;
// An index over 1 MiB is treated like an unreadable one: the card has no order and its images are
// sorted by name.
constexpr std::uint64_t card_index_limit = 1ULL << 20;

// The last component as text, without "qlx"/"zip" unless the path is a folder.
std::string plain_name(const fs::path& path, bool folder) {
  const std::string last = platform_text::utf8_lossy_text(path.filename().native());
  return folder ? last : name_without_extension(last, {"qlx", "zip"});
}

// The stamp "_YYYY-MM-DD-HHhMM" at `at` as a local time, when every field is an ASCII number of a real date.
std::optional<std::int64_t> stamp_time(std::string_view stamp) {
  const auto number = [&](std::size_t from, std::size_t size) -> std::optional<std::int64_t> {
    std::int64_t out = 0;
    for (char c : stamp.substr(from, size)) {
      if (c < '0' || c > '9') return std::nullopt;
      out = out * 10 + (c - '0');
    }
    return out;
  };
  // The fixed length comes first, so that each substr below stays in range and has its full width:
  // "_" at 0, the year at 1, the month at 6, the day at 9, the hour at 12 and the minute at 15.
  if (stamp.size() != 17) return std::nullopt;
  const auto year = number(1, 4), month = number(6, 2), day = number(9, 2), hour = number(12, 2),
             minute = number(15, 2);
  if (!year || !month || !day || !hour || !minute) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59) return std::nullopt;
  // The ranges above still let 30 February through. Converted to a day count and back it becomes a
  // day in March, which differs from the input, so the stamp is refused.
  if (instant::civil_from_days(instant::days_from_civil(*year, *month, *day)) !=
      instant::Civil{*year, *month, *day}) {
    return std::nullopt;
  }
  return zone::Zone::system().instant_ms(*year, *month, *day, *hour, *minute, 0);
}

// Name → position in the card's list of attached files, from its index file; empty when it does not read.
platform_text::KeyedMap<std::uint64_t> card_order(const SourceFiles& files, const ListedFile& index) {
  platform_text::KeyedMap<std::uint64_t> order;
  const auto bytes = files.read(index, card_index_limit);
  if (!bytes) return order;
  const std::optional<json::Value> document = project::read(*bytes);
  if (!document) return order;
  const json::Value* entries = project::field(&*document, "entries");
  std::uint64_t position = 0;
  for (const json::Value& element : project::list(entries)) {
    if (element.is_object()) {
      // The first mention of a name keeps its position.
      if (auto name = project::text(element.find("name_file")); name && !order.contains(*name)) {
        order.insert(*name, position);
      }
    }
    // Elements without a usable name count too, so positions can have gaps: a, an unnamed element,
    // b, a gives a 0 and b 2. Sorting needs only their relative order.
    ++position;
  }
  return order;
}

// Files that macOS and Windows leave in folders by themselves; contents does not bring them as
// attachments.
bool is_system_file(std::string_view name) {
  return platform_text::equal(name, ".DS_Store") || platform_text::equal(name, "Thumbs.db") ||
         platform_text::equal(name, "desktop.ini");
}

}  // namespace

Format Quillex4Source::format() { return format_of<Quillex4Source>("quillex4"); }

bool Quillex4Source::recognizes(const fs::path& path) {
  if (archive::disk::is_real_folder(path)) {
    std::error_code error;
    // For a folder the presence of both files is enough and nothing is listed. An archive has to
    // be listed completely, so one with an unreadable directory is not recognized, although
    // may_open accepts it.
    return fs::exists(path / project_name, error) && fs::exists(path / base_name, error);
  }
  return files(path).has_value();
}

std::string Quillex4Source::collection_name(const fs::path& path) {
  std::string name = plain_name(path, archive::disk::is_real_folder(path));
  // A stamp at position 0 is the whole name, and cutting it would leave the collection without
  // one.
  if (const auto stamp = dated_suffix(name); stamp && *stamp > 0) name.resize(*stamp);
  return name;
}

std::optional<std::int64_t> Quillex4Source::modified(const fs::path& path) {
  if (archive::disk::is_real_folder(path)) return modified_ms(path / base_name);
  const std::string name = plain_name(path, false);
  if (const auto stamp = dated_suffix(name)) {
    // A stamp that is no real date does not end the search: the base's entry time in the ZIP is
    // tried next, then the archive's own file time.
    if (auto time = stamp_time(std::string_view(name).substr(*stamp))) return time;
  }
  if (const auto entry = zip_entry_modified(path, base_name)) {
    // ZIP entry times carry no zone, so the fields are read as local time of this system.
    return zone::Zone::system().instant_ms(
        static_cast<std::int64_t>(entry->year), static_cast<std::int64_t>(entry->month),
        static_cast<std::int64_t>(entry->day), static_cast<std::int64_t>(entry->hour),
        static_cast<std::int64_t>(entry->minute), static_cast<std::int64_t>(entry->second));
  }
  return modified_ms(path);
}

ImportResult<SourceFiles> Quillex4Source::files(const fs::path& path) {
  // Only a starting value, since both branches assign over it.
  std::expected<SourceFiles, ListFailure> listed = std::unexpected(ListFailure::NotAFolder);
  if (archive::disk::is_real_folder(path)) {
    platform_text::KeyedSet<> tops;
    for (std::string_view top : {"quillex_project.xml", "datas", "datas_files"}) tops.insert(top);
    listed = SourceFiles::folder(path, tops);
    if (!listed) return std::unexpected(ImportProblem::of(ImportProblem::Kind::NotAnArchive));
  } else {
    listed = SourceFiles::zip(path);
    if (!listed) return std::unexpected(listing_problem(ListFailure::NotAZip, path));
  }
  if (!listed->by_name(project_name) || !listed->by_name(base_name)) {
    return std::unexpected(ImportProblem::of(ImportProblem::Kind::NotAnArchive));
  }
  return std::move(*listed);
}

bool Quillex4Source::may_open(const fs::path& path) {
  const auto listed = files(path);
  // Other problems answer true, so that the caller goes on to open, which lists the path again and
  // returns the specific problem.
  return listed || listed.error().kind != ImportProblem::Kind::NotAnArchive;
}

ImportResult<std::unique_ptr<Quillex4Source>> Quillex4Source::open(const OpenRequest& request) {
  auto labels = project::labels(request.labels, request.language);
  if (!labels) return std::unexpected(std::move(labels.error()));
  auto listed = files(request.path);
  if (!listed) return std::unexpected(std::move(listed.error()));
  // The list of known files is empty here, so is_known answers false for a source opened this way.
  return std::make_unique<Quillex4Source>(
      request.path, std::move(*listed), std::vector<KnownFile>{}, request.language,
      std::make_shared<const project::Labels>(std::move(*labels)), request.platform);
}

std::optional<json::Value> Quillex4Source::project(const SourceFiles& files) {
  const ListedFile* file = files.by_name(project_name);
  if (!file) return std::nullopt;
  const auto bytes = files.read(*file, project_limit);
  if (!bytes) return std::nullopt;
  return project::read(*bytes);
}

// `unread_` is read from the member `files_`, not from the parameter, which has been moved from by
// then. This relies on `files_` being declared before `unread_` in the class.
Quillex4Source::Quillex4Source(fs::path path, SourceFiles files, std::vector<KnownFile> known_files,
                               std::string language, std::shared_ptr<const project::Labels> labels,
                               std::shared_ptr<boundary::ImportPlatform> platform)
    : path_(std::move(path)),
      files_(std::move(files)),
      unread_(files_.unread()),
      known_files_(std::move(known_files)),
      language_(std::move(language)),
      labels_(std::move(labels)),
      platform_(std::move(platform)) {}

bool Quillex4Source::is_known(const ListedFile& file) const {
  std::optional<std::string> digest;
  for (const KnownFile& known : known_files_) {
    if (known.size != file.size) continue;
    // The file is read and hashed at most once, and only after a known size matched. If it cannot
    // be read it counts as unknown and is brought.
    if (!digest) {
      const auto bytes = files_.read(file, file.size);
      if (!bytes) return false;
      digest = fingerprint::sha256(*bytes);
    }
    if (*digest == known.digest) return true;
  }
  return false;
}

ImportResult<SourcePreview> Quillex4Source::preview() const {
  Quillex4Base base;
  // A project that does not read becomes a null value instead of ending the preview.
  base.project = project(files_).value_or(json::Value());
  for (const ListedFile& file : files_.files()) {
    if (auto image = older_editions::attached_file(file, "datas")) base.images.push_back(std::move(*image));
  }
  for (const ListedFile& file : files_.files()) {
    if (auto attached = older_editions::attached_file(file, "datas_files")) {
      base.files.push_back(std::move(*attached));
    }
  }
  // manifest uses neither the labels nor the language, so these values do not reach the preview.
  base.labels = std::make_shared<const project::Labels>();
  base.language = "fr";

  auto scratch = private_scratch();
  if (!scratch) return std::unexpected(std::move(scratch.error()));
  // The lambda gathers the early return and the normal one, so the scratch folder is removed after
  // a failed copy as well.
  const auto made = [&]() -> ImportResult<SourcePreview> {
    const fs::path copy = *scratch / copy_name;
    if (auto copied = Quillex4Base::copy_database(files_.by_name(base_name), files_, path_, copy); !copied) {
      return std::unexpected(std::move(copied.error()));
    }
    return base.manifest(copy, collection_name(path_), modified(path_), "qlx", platform_.get());
  }();
  // A folder that cannot be removed does not change the preview's answer.
  std::error_code ignored;
  fs::remove_all(*scratch, ignored);
  return made;
}

ImportResult<std::pair<SourceContents, LineMaker>> Quillex4Source::contents(const std::string& scratch,
                                                                            const std::string& at,
                                                                            const std::string& by) const {
  Quillex4Base base;
  base.project = project(files_).value_or(json::Value());
  const fs::path copy = fs::path(scratch) / copy_name;
  std::error_code error;
  fs::create_directories(scratch, error);
  if (auto copied = Quillex4Base::copy_database(files_.by_name(base_name), files_, path_, copy); !copied) {
    return std::unexpected(std::move(copied.error()));
  }
  base.unread = unread_;
  for (const ListedFile& file : files_.files()) {
    // A ZIP lists folders as entries ending in a slash; they hold no content to bring.
    if (file.name.ends_with('/')) continue;
    if (auto image = older_editions::attached_file(file, "datas")) {
      base.images.push_back(std::move(*image));
      continue;
    }
    // Entries outside both folders, such as the project file, are dropped without notice. Only a
    // path under "datas_files/" that names no card's file is reported as unread.
    if (!file.name.starts_with("datas_files/")) continue;
    auto attached = older_editions::attached_file(file, "datas_files");
    if (!attached) {
      base.unread.push_back(file.name);
    } else if (platform_text::equal(attached->name, card_index_name)) {
      // The index may be listed before or after the files it orders, because orders are consulted
      // only when the galleries are built.
      base.orders.index_or_insert(card_key(*attached)) = card_order(files_, file);
    } else if (!is_system_file(attached->name) && !is_known(file)) {
      // is_known is asked last because it may have to read and hash the whole file.
      base.files.push_back(std::move(*attached));
    }
  }
  base.language = language_;
  base.labels = labels_;
  // The returned maker refers to `copy`, so the caller keeps the scratch folder until the maker
  // has run.
  return std::move(base).contents(copy, at, by, platform_.get());
}

ImportResult<fs::path> private_scratch() {
  std::error_code error;
  const fs::path folder = fs::temp_directory_path(error) / random_name();
  if (error) return std::unexpected(problem_of(CopyError{error}));
  // mkdir fails when the name already exists, so a folder made earlier by someone else is not
  // taken over. The mode is set at creation, which leaves no moment when other users could enter.
  if (::mkdir(folder.c_str(), 0700) != 0) {
    return std::unexpected(problem_of(CopyError{std::error_code(errno, std::generic_category())}));
  }
  return folder;
}

ImportResult<std::string> read_entry(const SourceFiles& files, std::uint64_t entry, std::uint64_t limit) {
  // The index below is unchecked, so the number is tested first: with three files, entry 3 answers
  // Damaged.
  if (entry >= files.files().size()) return std::unexpected(ImportProblem::of(ImportProblem::Kind::Damaged));
  auto bytes = files.read(files.files()[entry], limit);
  if (!bytes) return std::unexpected(problem_of(bytes.error()));
  return std::move(*bytes);
}

ImportResult<void> copy_entry(const SourceFiles& files, std::uint64_t entry, const std::string& target) {
  if (entry >= files.files().size()) return std::unexpected(ImportProblem::of(ImportProblem::Kind::Damaged));
  if (auto copied = files.copy(files.files()[entry], target, SourceFiles::copy_limit); !copied) {
    return std::unexpected(problem_of(copied.error()));
  }
  return {};
}

ImportResult<std::string> Quillex4Source::read(std::uint64_t entry) const {
  // The limit is the one contents applies to attached images, so an image it announced there fits.
  return read_entry(files_, entry, SourceFiles::image_limit);
}

ImportResult<void> Quillex4Source::copy(std::uint64_t entry, const std::string& target) const {
  return copy_entry(files_, entry, target);
}

}  // namespace quillex::import::quillex4
