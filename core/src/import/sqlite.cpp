#include "import/sqlite.hpp"

#include "platform_text/case_and_search.hpp"
#include "platform_text/paths.hpp"

namespace quillex::import::sqlite {

namespace {

constexpr int snapshot_wait_ms = 30'000;
constexpr int database_wait_ms = 2'000;
constexpr int snapshot_steps = 3;

std::string text_of(sqlite3* db, int code) {
  const char* message = db ? sqlite3_errmsg(db) : nullptr;
  return message && *message ? message : sqlite3_errstr(code);
}

struct Closing {
  sqlite3* db = nullptr;
  ~Closing() { sqlite3_close_v2(db); }
};

}  // namespace

ImportProblem SnapshotProblem::problem() const {
  switch (kind) {
    case Kind::Busy:
      return ImportProblem::of(ImportProblem::Kind::InUse);
    case Kind::Unreadable:
      return ImportProblem::of(ImportProblem::Kind::DamagedStructure);
    case Kind::Failed:
      break;
  }
  return store_error(message);
}

std::string identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

ImportProblem store_error(std::string_view text) { return ImportProblem::io("SQLite: " + std::string(text)); }

std::expected<void, SnapshotProblem> snapshot(const std::filesystem::path& source,
                                              const std::filesystem::path& target) {
  const auto unreadable = std::unexpected(SnapshotProblem{SnapshotProblem::Kind::Unreadable, {}});
  Closing from;
  if (sqlite3_open_v2(source.c_str(), &from.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
          SQLITE_OK ||
      sqlite3_busy_timeout(from.db, snapshot_wait_ms) != SQLITE_OK) {
    return unreadable;
  }
  Closing to;
  const int opened = sqlite3_open_v2(
      target.c_str(), &to.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (opened != SQLITE_OK) {
    return std::unexpected(SnapshotProblem{SnapshotProblem::Kind::Failed, text_of(to.db, opened)});
  }
  sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
  if (!backup) {
    return std::unexpected(
        SnapshotProblem{SnapshotProblem::Kind::Failed, text_of(to.db, sqlite3_errcode(to.db))});
  }
  int step = SQLITE_OK;
  for (int n = 0; n < snapshot_steps; ++n) {
    step = sqlite3_backup_step(backup, -1);
    if (step != SQLITE_BUSY && step != SQLITE_LOCKED) break;
  }
  const int source_code = sqlite3_extended_errcode(from.db);
  sqlite3_backup_finish(backup);
  if (step == SQLITE_DONE) return {};
  if (step == SQLITE_BUSY || step == SQLITE_LOCKED || (step & 0xFF) == SQLITE_READONLY ||
      (source_code & 0xFF) == SQLITE_READONLY) {
    return std::unexpected(SnapshotProblem{SnapshotProblem::Kind::Busy, {}});
  }
  return unreadable;
}

SqlValue value_of(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
      return sqlite3_value_double(value);
    case SQLITE_TEXT: {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
      std::string_view text(bytes, static_cast<std::size_t>(sqlite3_value_bytes(value)));
      text = text.substr(0, text.find('\0'));
      return platform_text::utf8_lossy_text(text);
    }
    default:
      return std::monostate{};
  }
}

std::expected<Database, ImportProblem> Database::open(const std::filesystem::path& path, bool read_only) {
  sqlite3* db = nullptr;
  const int flags = read_only ? SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX
                              : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (code == SQLITE_OK) code = sqlite3_busy_timeout(db, database_wait_ms);
  if (code == SQLITE_OK) code = sqlite3_exec(db, "PRAGMA foreign_keys = OFF", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) {
    ImportProblem problem = store_error(text_of(db, code));
    sqlite3_close_v2(db);
    return std::unexpected(std::move(problem));
  }
  return Database(db);
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Database::~Database() { sqlite3_close_v2(db_); }

ImportProblem Database::failure() const { return store_error(text_of(db_, sqlite3_errcode(db_))); }

std::expected<void, ImportProblem> Database::execute(const std::string& statements) const {
  if (sqlite3_exec(db_, statements.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(failure());
  }
  return {};
}

std::expected<std::vector<std::vector<SqlValue>>, ImportProblem> Database::rows(
    const std::string& statement, const std::vector<SqlValue>& parameters) const {
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(db_, statement.c_str(), -1, &prepared, nullptr) != SQLITE_OK) {
    return std::unexpected(failure());
  }
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(prepared, sqlite3_finalize);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const int at = static_cast<int>(i + 1);
    int code = SQLITE_OK;
    std::visit(
        [&](const auto& value) {
          using V = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<V, std::monostate>)
            code = sqlite3_bind_null(prepared, at);
          else if constexpr (std::is_same_v<V, std::int64_t>)
            code = sqlite3_bind_int64(prepared, at, value);
          else if constexpr (std::is_same_v<V, double>)
            code = sqlite3_bind_double(prepared, at, value);
          else
            code = sqlite3_bind_text(prepared, at, value.data(), static_cast<int>(value.size()),
                                     SQLITE_TRANSIENT);
        },
        parameters[i]);
    if (code != SQLITE_OK) return std::unexpected(failure());
  }
  std::vector<std::vector<SqlValue>> out;
  for (;;) {
    const int step = sqlite3_step(prepared);
    if (step == SQLITE_DONE) return out;
    if (step != SQLITE_ROW) return std::unexpected(failure());
    std::vector<SqlValue> row;
    for (int c = 0; c < sqlite3_column_count(prepared); ++c)
      row.push_back(value_of(sqlite3_column_value(prepared, c)));
    out.push_back(std::move(row));
  }
}

std::expected<platform_text::KeyedSet<>, ImportProblem> Database::columns(std::string_view table) const {
  auto found = rows("SELECT name FROM pragma_table_info(?)", {std::string(table)});
  if (!found) return std::unexpected(std::move(found.error()));
  platform_text::KeyedSet<> names;
  for (const auto& row : *found) {
    if (const auto* name = row.empty() ? nullptr : std::get_if<std::string>(&row[0])) {
      names.insert(platform_text::lowercased(*name));
    }
  }
  return names;
}

}  // namespace quillex::import::sqlite
