/*
 * Recognizes a store, previews it and serves its contents, working from a snapshot and not from
 * the store itself once it is open. `preview` copies and reads the store and keeps the result;
 * `contents` takes that over if the store has not changed since, else it makes a new copy. It
 * leaves behind the cover keys that `read` needs and the library that `lines_in_parts` needs, so
 * both depend on an earlier `contents`. The lock `covers_lock_` guards this shared state and is
 * held just for swaps and lookups, not for disk work.
 */
#include "library3/source.hpp"

#include <atomic>
#include <fstream>
#include <system_error>
#include <utility>

#include "import/names.hpp"
#include "import/source_files.hpp"
#include "import/sqlite.hpp"
#include "instant/instant.hpp"
#include "library3/lines.hpp"
#include "library3/read.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/keyed.hpp"
#include "platform_text/paths.hpp"

namespace quillex::import::delicious {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view copy_name = "delicious-library-3.sqlite";
constexpr auto read_only = sqlite::Database::Opening::read_only;

// What tells a write to the store: the size, time of change and header of its file and of its write-ahead
// log, empty for one that is absent. A commit changes the file's change counter or grows the log, and a
// log started again has new salts, even within one tick of the clock.
std::string stamp_of(const fs::path& path) {
  std::string stamp;
  // The lengths are those of the headers in SQLite's file formats, 100 bytes for the database and
  // 32 for the log. An absent file adds a bare "|", so the stamp changes when a log appears or
  // goes.
  for (const auto& [file, header] : {std::pair{path, 100}, std::pair{fs::path(path.string() + "-wal"), 32}}) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error) {
      stamp += '|';
      continue;
    }
    const auto changed = fs::last_write_time(file, error);
    stamp += std::to_string(size) + ':' + std::to_string(changed.time_since_epoch().count()) + ':';
    std::string start(static_cast<std::size_t>(header), '\0');
    std::ifstream in(file, std::ios::binary);
    in.read(start.data(), header);
    stamp += start.substr(0, static_cast<std::size_t>(in.gcount())) + '|';
  }
  return stamp;
}

}  // namespace

Format DeliciousLibrary3Source::format() {
  return {"deliciouslibrary3",
          [](const std::string& path) { return recognizes(path); },
          [](const std::string& path) { return collection_name(path); },
          [](const std::string& path) { return modified(path); },
          [](const OpenRequest& request) -> ImportResult<std::unique_ptr<Reader>> {
            auto source = open(request.path, request.resources(), request.language);
            if (!source) return std::unexpected(std::move(source.error()));
            return std::unique_ptr<Reader>(std::move(*source));
          },
          [](const std::string& path) { return may_open(path); }};
}

// A cheap test without SQLite: the first 16 bytes must be its header. The closing zero byte
// belongs to it, hence the explicit length of the constant. A missing or shorter file fails the
// read and gives false.
bool DeliciousLibrary3Source::may_open(const fs::path& path) {
  std::error_code error;
  if (fs::symlink_status(path, error).type() == fs::file_type::directory) return false;
  static constexpr std::string_view header{"SQLite format 3\0", 16};
  std::string start(header.size(), '\0');
  std::ifstream in(path, std::ios::binary);
  return in && in.read(start.data(), static_cast<std::streamsize>(start.size())) && start == header;
}

DeliciousLibrary3Source::Recognition DeliciousLibrary3Source::recognition(const fs::path& path) {
  if (!may_open(path)) return Recognition::Other;
  auto base = sqlite::open(path, read_only);
  if (!base) return Recognition::Other;
  // The names read before a failure still tell.
  platform_text::KeyedSet<> entities;
  const auto read =
      base->each_row_view("SELECT Z_NAME FROM Z_PRIMARYKEY", {},
                          [&](const store::sqlite::RowView& row) -> store::sqlite::Result<void> {
                            const sqlite::SqlValue name = sqlite::value_of(row, 0);
                            if (const auto* text = std::get_if<std::string>(&name)) entities.insert(*text);
                            return {};
                          });
  // Tested before the error, so a store that became busy after giving both names is still a store.
  // Only without them does the kind of failure matter: busy means in use, anything else some other
  // file.
  if (entities.contains("AbstractMedium") && entities.contains("PhysicalMedium")) return Recognition::Store;
  return !read && read.error().is_busy() ? Recognition::InUse : Recognition::Other;
}

// "My Library Items.deliciouslibrary3" becomes "My Library". A name that is nothing but " Items"
// stays, as cutting it would leave an empty one; the suffix is ASCII, so its size in bytes equals
// its count of characters.
std::string DeliciousLibrary3Source::collection_name(const fs::path& path) {
  const std::string last = platform_text::utf8_lossy_text(path.filename().native());
  std::string name = name_without_extension(last, {"deliciouslibrary3"});
  constexpr std::string_view items = " Items";
  if (platform_text::has_suffix(name, items) && platform_text::count(name) > items.size()) {
    name = std::string(platform_text::drop_last(name, items.size()));
  }
  return name;
}

std::optional<std::int64_t> DeliciousLibrary3Source::modified(const fs::path& path) {
  return modified_ms(path);
}

ImportResult<std::unique_ptr<DeliciousLibrary3Source>> DeliciousLibrary3Source::open(
    const fs::path& path, const fs::path& resources, std::string language) {
  // Settled before the mapping is read, so a wrong or busy file is reported as such and not hidden
  // behind a problem with the resources.
  switch (recognition(path)) {
    case Recognition::Store:
      break;
    case Recognition::InUse:
      return std::unexpected(ImportProblem::of(ImportProblem::Kind::InUse));
    case Recognition::Other:
      return std::unexpected(ImportProblem::of(ImportProblem::Kind::NotAnArchive));
  }
  auto mapping = mapping::Mapping::read(resources / "import" / "delicious-library-3.json");
  if (!mapping) return std::unexpected(std::move(mapping.error()));
  return std::make_unique<DeliciousLibrary3Source>(
      path, std::move(language), std::make_shared<const mapping::Mapping>(std::move(*mapping)), std::nullopt);
}

ImportResult<void> DeliciousLibrary3Source::snapshot(const fs::path& path, const fs::path& target) {
  if (auto made = sqlite::snapshot(path, target); !made) return std::unexpected(made.error().problem());
  return {};
}

// Removes the scratch folder of a preview that `contents` never took over. It takes no lock, so no
// other call may still be running, and the error code keeps a failed removal from throwing.
DeliciousLibrary3Source::~DeliciousLibrary3Source() {
  if (!previewed_) return;
  std::error_code ignored;
  fs::remove_all(previewed_->folder, ignored);
}

// Leaves the copy and the records read from it in `previewed_` for `take_previewed`. An earlier
// preview is swapped out under the lock and its folder deleted after it, so that other calls do
// not wait for the disk.
ImportResult<SourcePreview> DeliciousLibrary3Source::preview() const {
  std::optional<Previewed> earlier;
  {
    std::lock_guard guard(covers_lock_);
    earlier.swap(previewed_);
  }
  std::error_code error;
  if (earlier) fs::remove_all(earlier->folder, error);
  const fs::path scratch = fs::temp_directory_path() / random_name();
  fs::create_directories(scratch, error);
  if (error) return std::unexpected(problem_of(CopyError{error}));
  // Taken before the copy: a store written during it reads as changed.
  std::string stamp = stamp_of(path_);
  // Called on the spot, so that a failed copy and a failed reading both end in the one cleanup of
  // the scratch folder below.
  auto library = [&]() -> ImportResult<read::Read> {
    if (auto made = snapshot(path_, scratch / copy_name); !made)
      return std::unexpected(std::move(made.error()));
    return read::Read::of(scratch / copy_name, *mapping_);
  }();
  if (!library) {
    fs::remove_all(scratch, error);
    return std::unexpected(std::move(library.error()));
  }
  std::uint64_t covers = 0;
  for (const read::Medium& medium : library->media) covers += medium.cover ? 1 : 0;
  const std::int64_t exported = modified_ms(path_).value_or(foundation_ms(std::chrono::system_clock::now()));
  // Filled before the library is moved into the shared record below; afterwards its media could no
  // longer be counted.
  SourcePreview preview{
      collection_name(path_), instant::text(exported), "deliciouslibrary3", library->media.size(), 0, covers};
  std::optional<Previewed> replaced =
      Previewed{scratch, std::make_shared<const read::Read>(std::move(*library)), std::move(stamp)};
  {
    std::lock_guard guard(covers_lock_);
    previewed_.swap(replaced);
  }
  // Two previews at once: the other's is dropped.
  if (replaced) fs::remove_all(replaced->folder, error);
  return preview;
}

// Hands a preview over at most once, moving its snapshot to `copy`. Null means that there was no
// preview, that the store has changed since or that the files could not be moved; `contents` then
// copies and reads anew. The preview's folder goes in each case.
std::shared_ptr<const read::Read> DeliciousLibrary3Source::take_previewed(const fs::path& copy) const {
  std::optional<Previewed> taken;
  {
    std::lock_guard guard(covers_lock_);
    taken.swap(previewed_);
  }
  if (!taken) return nullptr;
  std::shared_ptr<const read::Read> library;
  std::error_code error;
  if (stamp_of(path_) == taken->stamp) {
    // The snapshot with its journal files, if SQLite left any; copied when the scratch is on another disk.
    bool moved = true;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      const fs::path from = taken->folder / (std::string(copy_name) + suffix);
      const fs::path to = copy.string() + suffix;
      if (!fs::exists(from, error)) continue;
      fs::rename(from, to, error);
      // A copy that succeeds clears the error left by the rename, so the next line judges the last
      // attempt alone. One file that fails both ways makes the whole move fail.
      if (error) fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
      moved = moved && !error;
    }
    // After a partial move the files already at the target are deleted, so that the new snapshot
    // does not meet a journal of the old one.
    if (moved)
      library = std::move(taken->library);
    else
      for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(copy.string() + suffix, error);
  }
  fs::remove_all(taken->folder, error);
  return library;
}

ImportResult<std::pair<SourceContents, LineMaker>> DeliciousLibrary3Source::contents(
    const std::string& scratch, const std::string& at, const std::string& by) const {
  std::error_code error;
  fs::create_directories(scratch, error);
  const fs::path copy = fs::path(scratch) / copy_name;
  std::shared_ptr<const read::Read> library = take_previewed(copy);
  if (!library) {
    if (auto made = snapshot(path_, copy); !made) return std::unexpected(std::move(made.error()));
    auto read = read::Read::of(copy, *mapping_);
    if (!read) return std::unexpected(std::move(read.error()));
    library = std::make_shared<const read::Read>(std::move(*read));
  }

  SourceContents contents;
  Covers covers{copy, {}};
  for (const read::Medium& medium : library->media) {
    if (!medium.cover) continue;
    // The medium's key doubles as the image's entry number, and `read` gets the same number back
    // to look up the cover's row. A negative key wraps around but stays distinct.
    const auto entry = static_cast<std::uint64_t>(medium.pk);
    contents.images.push_back(
        {entry, ImageKind::Field, "ZCOVERIMAGEDATAHOLDER/" + std::to_string(*medium.cover), std::nullopt});
    covers.keys.try_emplace(entry, *medium.cover);
  }
  contents.unread = library->refusals;
  {
    // Both are replaced under one lock, so they belong to the same call of `contents`. A `read`
    // under way keeps the former covers alive through its own pointer.
    std::lock_guard guard(covers_lock_);
    covers_ = std::make_shared<Covers>(std::move(covers));
    contents_ = Contents{library, at, by};
  }
  // Captures shared pointers and copies, not `this`, so the maker still works after the source is
  // gone.
  LineMaker maker = [library, mapping = mapping_, language = language_, zone = zone_, at,
                     by](const ImageNames& images) -> ImportResult<SourceLines> {
    return lines::lines(*library, *mapping, images, language, zone, at, by);
  };
  return std::pair{std::move(contents), std::move(maker)};
}

std::optional<ImportResult<void>> DeliciousLibrary3Source::lines_in_parts(const ImageNames& images,
                                                                          const LinePartTaker& take,
                                                                          Parting) const {
  return lines_in_parts_as_named(part_names_of(images), take);
}

// Nothing means that the lines cannot be had in parts: `contents` has not run yet, or the call
// below declines. Otherwise the result is that of the last part given to `take`, whose failure
// makes `give` return false; without any part it is a success.
std::optional<ImportResult<void>> DeliciousLibrary3Source::lines_in_parts_as_named(
    const PartNames& names_of, const LinePartTaker& take) const {
  std::optional<Contents> last;
  {
    std::lock_guard guard(covers_lock_);
    last = contents_;
  }
  if (!last) return std::nullopt;
  ImportResult<void> taken;
  const auto give = [&](SourceLines&& part) {
    taken = take(std::move(part));
    return taken.has_value();
  };
  // A wait for names that the stop ended leaves the parts unfinished: never a success.
  std::atomic<bool> unnamed = false;
  const PartNames named = [&](std::span<const std::uint64_t> entries) {
    auto names = names_of(entries);
    if (!names) unnamed = true;
    return names;
  };
  if (!lines::lines_in_parts_as_named(*last->library, *mapping_, named, language_, zone_, last->at, last->by,
                                      give))
    return std::nullopt;
  // Comes before the taker's own result, which may still be a success from the parts given
  // earlier.
  if (unnamed) return std::unexpected(ImportProblem::of(ImportProblem::Kind::Io));
  return taken;
}

// Runs without the lock while it queries, so several covers can be read at once. Each call borrows
// an idle connection or opens one, and gives it back at the end; there are never more than the
// reads that ran side by side.
ImportResult<std::string> DeliciousLibrary3Source::read(std::uint64_t entry) const {
  std::int64_t key = 0;
  std::shared_ptr<Covers> covers;
  std::optional<sqlite::Database> base;
  {
    std::lock_guard guard(covers_lock_);
    const auto found = covers_ ? covers_->keys.find(entry) : decltype(covers_->keys)::const_iterator();
    if (!covers_ || found == covers_->keys.end()) {
      return std::unexpected(ImportProblem::of(ImportProblem::Kind::Damaged));
    }
    key = found->second;
    covers = covers_;
    if (!covers->idle.empty()) {
      base = std::move(covers->idle.back());
      covers->idle.pop_back();
    }
  }
  // A snapshot removed meanwhile is not read through a connection still open on it.
  std::error_code unknown;
  if (base && !fs::exists(covers->snapshot, unknown)) base.reset();
  if (!base) {
    auto opened = sqlite::open(covers->snapshot, read_only);
    if (!opened) return std::unexpected(std::move(opened.error()));
    base = std::move(*opened);
  }
  // A key on several rows, as in a damaged table, gives the last one's cover.
  std::optional<std::string> bytes;
  auto walked = base->each_row("SELECT ZCOMPRESSEDIMAGEDATA FROM ZCOVERIMAGEDATAHOLDER WHERE Z_PK = ?", {key},
                               [&](store::sqlite::Row& row) -> store::sqlite::Result<void> {
                                 // Clears the bytes of an earlier row first, so a last row without
                                 // a blob gives no cover at all and ends as `Damaged` below.
                                 bytes.reset();
                                 if (const auto* blob = store::sqlite::as_bytes(row[0]))
                                   bytes.emplace(blob->begin(), blob->end());
                                 return {};
                               });
  if (!walked) return std::unexpected(sqlite::store_error(walked.error().message));
  {
    std::lock_guard guard(covers_lock_);
    // Goes back to the covers it was borrowed from, even if `contents` has replaced them
    // meanwhile; it is then closed with their last holder. After a failed query the connection is
    // dropped instead.
    covers->idle.push_back(std::move(*base));
  }
  if (!bytes || bytes->empty()) return std::unexpected(ImportProblem::of(ImportProblem::Kind::Damaged));
  return std::move(*bytes);
}

}  // namespace quillex::import::delicious
