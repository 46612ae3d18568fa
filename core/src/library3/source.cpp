#include "library3/source.hpp"

#include <sqlite3.h>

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
constexpr int wait_ms = 2'000;

struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close_v2(db); }
};

struct Statement {
  sqlite3_stmt* statement = nullptr;
  ~Statement() { sqlite3_finalize(statement); }
};

ImportProblem sqlite_problem(sqlite3* db, int code) {
  const char* message = db ? sqlite3_errmsg(db) : nullptr;
  return sqlite::store_error(message && *message ? message : sqlite3_errstr(code));
}

// A read-only connection to a file, without SQLite's own mutex, waiting 2 seconds for a lock.
ImportResult<void> open_read_only(const fs::path& path, Connection& connection) {
  int code =
      sqlite3_open_v2(path.c_str(), &connection.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code == SQLITE_OK) code = sqlite3_busy_timeout(connection.db, wait_ms);
  if (code != SQLITE_OK) return std::unexpected(sqlite_problem(connection.db, code));
  return {};
}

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

bool DeliciousLibrary3Source::recognizes(const fs::path& path) {
  std::error_code error;
  if (fs::symlink_status(path, error).type() == fs::file_type::directory) return false;
  static constexpr std::string_view header{"SQLite format 3\0", 16};
  std::string start(header.size(), '\0');
  {
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(start.data(), static_cast<std::streamsize>(start.size())) || start != header)
      return false;
  }
  Connection store;
  if (!open_read_only(path, store)) return false;
  Statement names;
  if (sqlite3_prepare_v2(store.db, "SELECT Z_NAME FROM Z_PRIMARYKEY", -1, &names.statement, nullptr) !=
      SQLITE_OK) {
    return false;
  }
  platform_text::KeyedSet<> entities;
  while (sqlite3_step(names.statement) == SQLITE_ROW) {
    const sqlite::SqlValue name = sqlite::value_of(sqlite3_column_value(names.statement, 0));
    if (const auto* text = std::get_if<std::string>(&name)) entities.insert(*text);
  }
  return entities.contains("AbstractMedium") && entities.contains("PhysicalMedium");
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
  if (!recognizes(path)) return std::unexpected(ImportProblem::of(ImportProblem::Kind::NotAnArchive));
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
  {
    std::lock_guard guard(covers_lock_);
    covers_ = std::move(covers);
  }
  auto shared = std::make_shared<const read::Read>(std::move(*library));
  LineMaker maker = [shared, mapping = mapping_, language = language_, zone = zone_, at,
                     by](const ImageNames& images) -> ImportResult<SourceLines> {
    return lines::lines(*shared, *mapping, images, language, zone, at, by);
  };
  return std::pair{std::move(contents), std::move(maker)};
}

ImportResult<std::string> DeliciousLibrary3Source::read(std::uint64_t entry) const {
  std::int64_t key = 0;
  fs::path copy;
  {
    std::lock_guard guard(covers_lock_);
    const auto found = covers_ ? covers_->keys.find(entry) : decltype(covers_->keys)::const_iterator();
    if (!covers_ || found == covers_->keys.end()) {
      return std::unexpected(ImportProblem::of(ImportProblem::Kind::Damaged));
    }
    key = found->second;
    copy = covers_->snapshot;
  }
  Connection store;
  if (auto opened = open_read_only(copy, store); !opened) return std::unexpected(std::move(opened.error()));
  Statement cover;
  int code =
      sqlite3_prepare_v2(store.db, "SELECT ZCOMPRESSEDIMAGEDATA FROM ZCOVERIMAGEDATAHOLDER WHERE Z_PK = ?",
                         -1, &cover.statement, nullptr);
  if (code == SQLITE_OK) code = sqlite3_bind_int64(cover.statement, 1, key);
  if (code != SQLITE_OK) return std::unexpected(sqlite_problem(store.db, code));
  std::optional<std::string> bytes;
  while ((code = sqlite3_step(cover.statement)) == SQLITE_ROW) {
    bytes.reset();
    if (sqlite3_column_type(cover.statement, 0) == SQLITE_BLOB) {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(cover.statement, 0));
      bytes.emplace(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(cover.statement, 0)));
    }
  }
  if (code != SQLITE_DONE) return std::unexpected(sqlite_problem(store.db, code));
  if (!bytes || bytes->empty()) return std::unexpected(ImportProblem::of(ImportProblem::Kind::Damaged));
  return std::move(*bytes);
}

}  // namespace quillex::import::delicious
