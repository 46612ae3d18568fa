#include "library3/source.hpp"

#include <fstream>
#include <system_error>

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

}  // namespace

Format DeliciousLibrary3Source::format() {
  return {"deliciouslibrary3", [](const std::string& path) { return recognizes(path); },
          [](const std::string& path) { return collection_name(path); },
          [](const std::string& path) { return modified(path); },
          [](const OpenRequest& request) -> ImportResult<std::unique_ptr<Reader>> {
            auto source = open(request.path, request.resources(), request.language);
            if (!source) return std::unexpected(std::move(source.error()));
            return std::unique_ptr<Reader>(std::move(*source));
          }};
}

DeliciousLibrary3Source::Recognition DeliciousLibrary3Source::recognition(const fs::path& path) {
  std::error_code error;
  if (fs::symlink_status(path, error).type() == fs::file_type::directory) return Recognition::Other;
  static constexpr std::string_view header{"SQLite format 3\0", 16};
  std::string start(header.size(), '\0');
  {
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(start.data(), static_cast<std::streamsize>(start.size())) || start != header)
      return Recognition::Other;
  }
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
  if (entities.contains("AbstractMedium") && entities.contains("PhysicalMedium")) return Recognition::Store;
  return !read && read.error().is_busy() ? Recognition::InUse : Recognition::Other;
}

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

ImportResult<SourcePreview> DeliciousLibrary3Source::preview() const {
  const fs::path scratch = fs::temp_directory_path() / random_name();
  std::error_code error;
  fs::create_directories(scratch, error);
  if (error) return std::unexpected(problem_of(CopyError{error}));
  const auto read = [&]() -> ImportResult<SourcePreview> {
    const fs::path copy = scratch / copy_name;
    if (auto made = snapshot(path_, copy); !made) return std::unexpected(std::move(made.error()));
    auto library = read::Read::of(copy, *mapping_);
    if (!library) return std::unexpected(std::move(library.error()));
    std::uint64_t covers = 0;
    for (const read::Medium& medium : library->media) covers += medium.cover ? 1 : 0;
    const std::int64_t exported =
        modified_ms(path_).value_or(foundation_ms(std::chrono::system_clock::now()));
    return SourcePreview{collection_name(path_),
                         instant::text(exported),
                         "deliciouslibrary3",
                         library->media.size(),
                         0,
                         covers};
  };
  auto preview = read();
  fs::remove_all(scratch, error);
  return preview;
}

ImportResult<std::pair<SourceContents, LineMaker>> DeliciousLibrary3Source::contents(
    const std::string& scratch, const std::string& at, const std::string& by) const {
  std::error_code error;
  fs::create_directories(scratch, error);
  const fs::path copy = fs::path(scratch) / copy_name;
  if (auto made = snapshot(path_, copy); !made) return std::unexpected(std::move(made.error()));
  auto library = read::Read::of(copy, *mapping_);
  if (!library) return std::unexpected(std::move(library.error()));

  SourceContents contents;
  Covers covers{copy, {}};
  for (const read::Medium& medium : library->media) {
    if (!medium.cover) continue;
    const auto entry = static_cast<std::uint64_t>(medium.pk);
    contents.images.push_back(
        {entry, ImageKind::Field, "ZCOVERIMAGEDATAHOLDER/" + std::to_string(*medium.cover), std::nullopt});
    covers.keys.try_emplace(entry, *medium.cover);
  }
  contents.unread = library->refusals;
  auto shared = std::make_shared<const read::Read>(std::move(*library));
  {
    std::lock_guard guard(covers_lock_);
    covers_ = std::make_shared<Covers>(std::move(covers));
    contents_ = Contents{shared, at, by};
  }
  LineMaker maker = [shared, mapping = mapping_, language = language_, zone = zone_, at,
                     by](const ImageNames& images) -> ImportResult<SourceLines> {
    return lines::lines(*shared, *mapping, images, language, zone, at, by);
  };
  return std::pair{std::move(contents), std::move(maker)};
}

std::optional<ImportResult<void>> DeliciousLibrary3Source::lines_in_parts(const ImageNames& images,
                                                                          const LinePartTaker& take) const {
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
  if (!lines::lines_in_parts(*last->library, *mapping_, images, language_, zone_, last->at, last->by, give))
    return std::nullopt;
  return taken;
}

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
                                 bytes.reset();
                                 if (const auto* blob = store::sqlite::as_bytes(row[0]))
                                   bytes.emplace(blob->begin(), blob->end());
                                 return {};
                               });
  if (!walked) return std::unexpected(sqlite::store_error(walked.error().message));
  {
    std::lock_guard guard(covers_lock_);
    covers->idle.push_back(std::move(*base));
  }
  if (!bytes || bytes->empty()) return std::unexpected(ImportProblem::of(ImportProblem::Kind::Damaged));
  return std::move(*bytes);
}

}  // namespace quillex::import::delicious
