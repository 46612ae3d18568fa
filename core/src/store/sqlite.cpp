// The SQLite wrapper: open flags, statements, typed cells, transactions, and failures as StoreError values.

#include "store/sqlite.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <utility>

#include "platform_text/numbers.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::store::sqlite {

namespace {

using platform_text::decimal;

// Blanks as SQLite skips them between statements.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool has_primary_code(const StoreError& error, int primary) {
  return error.code && (*error.code & 0xFF) == primary;
}

int flags_of(Database::Opening opening) {
  switch (opening) {
    case Database::Opening::create_when_missing:
      return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    case Database::Opening::existing_only:
      return SQLITE_OPEN_READWRITE;
    case Database::Opening::read_only:
      return SQLITE_OPEN_READONLY;
  }
  // Not one of the ways above: the way that can change nothing.
  return SQLITE_OPEN_READONLY;
}

bool valid_utf8(std::string_view text) {
  using namespace platform_text::utf8;
  for (std::size_t at = skip_ascii(text, 0); at < text.size(); at = skip_ascii(text, at)) {
    auto decoded = decode(text, at);
    if (decoded.scalar >= kRawByteBase) return false;
    at += decoded.length;
  }
  return true;
}

// Each connection reads on a thread of its own, and SQLite's count of the memory it holds takes one lock
// for every block it allocates or frees, which the connections then wait on; nothing here reads that
// count. Set when the library is loaded, before any connection initializes SQLite.
[[maybe_unused]] const int memory_not_counted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

}  // namespace

bool StoreError::is_busy() const { return has_primary_code(*this, SQLITE_BUSY); }
bool StoreError::is_full() const { return has_primary_code(*this, SQLITE_FULL); }
bool StoreError::is_read_only() const { return has_primary_code(*this, SQLITE_READONLY); }
bool StoreError::maybe_written() const { return at_commit && has_primary_code(*this, SQLITE_IOERR); }

class Database::Lease {
 public:
  Lease(Database* owner, sqlite3_stmt* statement, bool owned)
      : owner_(owner), statement_(statement), owned_(owned) {}
  Lease(Lease&& other) noexcept
      : owner_(std::exchange(other.owner_, nullptr)),
        statement_(std::exchange(other.statement_, nullptr)),
        owned_(other.owned_) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Lease& operator=(Lease&&) = delete;
  ~Lease() {
    if (statement_ == nullptr) return;
    // Bound values point into the caller's parameters: never leave them behind.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    if (owned_) {
      sqlite3_finalize(statement_);
      return;
    }
    for (auto& entry : owner_->cache_) {
      if (entry.statement == statement_) entry.in_use = false;
    }
  }

  sqlite3_stmt* get() const { return statement_; }

 private:
  Database* owner_;
  sqlite3_stmt* statement_;
  bool owned_;
};

Database::Database(sqlite3* connection) : connection_(connection) {
  cache_.reserve(statement_cache_capacity);
}

Database::Database(Database&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      busy_wait_ms_(other.busy_wait_ms_),
      cache_(std::move(other.cache_)),
      checkpoints_(std::exchange(other.checkpoints_, std::make_unique<Checkpoints>())),
      rows_in_step_(std::move(other.rows_in_step_)) {
  other.cache_.clear();
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    connection_ = std::exchange(other.connection_, nullptr);
    busy_wait_ms_ = other.busy_wait_ms_;
    cache_ = std::move(other.cache_);
    other.cache_.clear();
    checkpoints_ = std::exchange(other.checkpoints_, std::make_unique<Checkpoints>());
    rows_in_step_ = std::move(other.rows_in_step_);
  }
  return *this;
}

Database::~Database() { close(); }

void Database::close() {
  for (auto& entry : cache_) sqlite3_finalize(entry.statement);
  cache_.clear();
  if (connection_ != nullptr) {
    sqlite3_close(connection_);
    connection_ = nullptr;
  }
}

Result<Database> Database::open(std::string_view path, Opening opening) {
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected(StoreError::refusal("a base path holds a NUL byte"));
  if (path.empty()) return std::unexpected(StoreError::refusal("a base path is empty"));
  // SQLite reads a name that begins with "file:" as a URI whose parameters change how the base opens; an
  // absolute path never begins so.
  std::error_code ec;
  auto absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return std::unexpected(StoreError::refusal("a base path cannot be made absolute: " + ec.message()));
  std::string name = absolute.string();
  // SQLite takes an empty file for a new base and would build one there; a base that must exist is never
  // empty, so an empty file is one cut short (a copy that failed) and damaged.
  if (opening == Opening::existing_only && std::filesystem::is_regular_file(absolute, ec) &&
      std::filesystem::file_size(absolute, ec) == 0 && !ec) {
    return std::unexpected(StoreError{sqlite3_errstr(SQLITE_NOTADB), SQLITE_NOTADB});
  }

  sqlite3* connection = nullptr;
  const int open_flags = flags_of(opening) | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  int code = sqlite3_open_v2(name.c_str(), &connection, open_flags, nullptr);
  if (connection == nullptr) return std::unexpected(StoreError{sqlite3_errstr(code), code});
  Database database(connection);
  if (code != SQLITE_OK) return std::unexpected(database.error_of(code));
  sqlite3_extended_result_codes(connection, 1);
  code = sqlite3_busy_timeout(connection, default_busy_wait_ms);
  if (code != SQLITE_OK) return std::unexpected(database.error_of(code));
  sqlite3_wal_hook(connection, &Database::after_commit, database.checkpoints_.get());
  return database;
}

void Database::wait_longer() { set_busy_wait_ms(patient_busy_wait_ms); }

void Database::set_busy_wait_ms(int ms) {
  if (sqlite3_busy_timeout(connection_, ms) == SQLITE_OK) busy_wait_ms_ = ms;
}

std::string Database::path() const {
  const char* name = connection_ == nullptr ? nullptr : sqlite3_db_filename(connection_, "main");
  return name == nullptr ? std::string() : std::string(name);
}

StoreError Database::error_of(int code) const {
  // The connection's message belongs to this failure only when its code is this one.
  if (connection_ != nullptr && sqlite3_extended_errcode(connection_) == code) {
    return StoreError{sqlite3_errmsg(connection_), code};
  }
  return StoreError{sqlite3_errstr(code), code};
}

Result<void> Database::execute(std::string_view sql) {
  std::string text(sql);
  int code = sqlite3_exec(connection_, text.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return std::unexpected(error_of(code));
  return {};
}

Result<Database::Lease> Database::prepare(std::string_view sql, std::span<const Value> params) {
  sqlite3_stmt* statement = nullptr;
  bool owned = false;
  auto cached = std::find_if(cache_.begin(), cache_.end(),
                             [&](const CachedStatement& entry) { return !entry.in_use && entry.sql == sql; });
  if (cached != cache_.end()) {
    std::rotate(cache_.begin(), cached, cached + 1);
    cache_.front().in_use = true;
    statement = cache_.front().statement;
  } else {
    const char* tail = nullptr;
    int code = sqlite3_prepare_v3(connection_, sql.data(), static_cast<int>(sql.size()),
                                  SQLITE_PREPARE_PERSISTENT, &statement, &tail);
    if (code != SQLITE_OK) return std::unexpected(error_of(code));
    if (statement == nullptr) return std::unexpected(StoreError::refusal("an SQL text without a statement"));
    // Only the first statement would run: refuse a text that holds another. A rest of blanks alone, as most
    // texts end, holds none, and is not parsed: each parse takes and frees a block of its own, whose page the
    // allocator gives back to the system at once.
    sqlite3_stmt* second = nullptr;
    std::string_view rest_text(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
    while (!rest_text.empty() && is_blank(rest_text.front())) rest_text.remove_prefix(1);
    auto rest = static_cast<int>(rest_text.size());
    code = rest == 0 ? SQLITE_OK : sqlite3_prepare_v2(connection_, rest_text.data(), rest, &second, nullptr);
    if (code != SQLITE_OK || second != nullptr) {
      sqlite3_finalize(second);
      sqlite3_finalize(statement);
      return std::unexpected(StoreError::refusal("an SQL text of several statements where one is expected"));
    }
    // The least recently used statement not in use makes room; a walk that runs statements inside itself
    // may hold them all, and then this one is not kept.
    auto victim = cache_.end();
    if (cache_.size() >= statement_cache_capacity) {
      auto reversed = std::find_if(cache_.rbegin(), cache_.rend(),
                                   [](const CachedStatement& entry) { return !entry.in_use; });
      if (reversed != cache_.rend()) victim = std::prev(reversed.base());
    }
    if (cache_.size() < statement_cache_capacity || victim != cache_.end()) {
      if (victim != cache_.end()) {
        sqlite3_finalize(victim->statement);
        cache_.erase(victim);
      }
      cache_.insert(cache_.begin(), CachedStatement{std::string(sql), statement, true});
    } else {
      owned = true;
    }
  }
  Lease lease(this, statement, owned);

  int expected = sqlite3_bind_parameter_count(statement);
  if (static_cast<std::size_t>(expected) != params.size()) {
    return std::unexpected(StoreError::refusal(
        decimal(params.size()) + " parameters given to a statement that takes " + decimal(expected)));
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    int position = static_cast<int>(i) + 1;
    int code = std::visit(
        [&](const auto& value) -> int {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, Null>) {
            return sqlite3_bind_null(statement, position);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return sqlite3_bind_int64(statement, position, value);
          } else if constexpr (std::is_same_v<T, double>) {
            return sqlite3_bind_double(statement, position, value);
          } else if constexpr (std::is_same_v<T, std::string>) {
            if (!valid_utf8(value)) return -1;
            return sqlite3_bind_text64(statement, position, value.data(), value.size(), SQLITE_STATIC,
                                       SQLITE_UTF8);
          } else if constexpr (std::is_same_v<T, UnreadableText>) {
            return sqlite3_bind_text64(statement, position, value.bytes.data(), value.bytes.size(),
                                       SQLITE_STATIC, SQLITE_UTF8);
          } else {
            if (value.empty()) return sqlite3_bind_zeroblob(statement, position, 0);
            return sqlite3_bind_blob64(statement, position, value.data(), value.size(), SQLITE_STATIC);
          }
        },
        params[i]);
    if (code == -1) return std::unexpected(StoreError::refusal("a text parameter is not valid UTF-8"));
    if (code != SQLITE_OK) return std::unexpected(error_of(code));
  }
  return lease;
}

namespace {

// A text cell's bytes; none when SQLite had no memory for them. No error is made on the way: millions of
// texts are read through here.
std::optional<std::string_view> text_bytes(sqlite3_value* cell) {
  const auto* text = sqlite3_value_text(cell);
  const auto size = static_cast<std::size_t>(sqlite3_value_bytes(cell));
  if (text == nullptr && size != 0) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(text), size);
}

StoreError out_of_memory() { return StoreError{"out of memory", SQLITE_NOMEM}; }

// Reads one cell into `cell`. A text cell takes the place of the text the cell held before, so that a walk
// over many rows does not allocate each text anew.
Result<void> read_value(sqlite3_value* value, Value& cell) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      cell = static_cast<std::int64_t>(sqlite3_value_int64(value));
      break;
    case SQLITE_FLOAT: {
      // Another program may have stored an infinity; the core never uses one.
      double real = sqlite3_value_double(value);
      if (std::isfinite(real)) {
        cell = real;
      } else {
        cell = Null{};
      }
      break;
    }
    case SQLITE_TEXT: {
      const auto bytes = text_bytes(value);
      if (!bytes) return std::unexpected(out_of_memory());
      if (!valid_utf8(*bytes)) {
        cell = UnreadableText{std::string(*bytes)};
      } else if (auto* held = std::get_if<std::string>(&cell)) {
        held->assign(*bytes);
      } else {
        cell.emplace<std::string>(*bytes);
      }
      break;
    }
    case SQLITE_BLOB: {
      auto* data = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
      auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
      cell = data == nullptr ? Bytes{} : Bytes(data, data + size);
      break;
    }
    default:
      cell = Null{};
      break;
  }
  return {};
}

Result<void> read_cell(sqlite3_stmt* statement, int i, Value& cell) {
  return read_value(sqlite3_column_value(statement, i), cell);
}

// Reads the statement's row into `row`, reusing the texts it held.
Result<void> read_row(sqlite3_stmt* statement, Row& row) {
  const int count = sqlite3_column_count(statement);
  row.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (auto read = read_cell(statement, i, row[static_cast<std::size_t>(i)]); !read) return read;
  }
  return {};
}

}  // namespace

Result<void> Database::run(std::string_view sql, std::span<const Value> params) {
  auto lease = prepare(sql, params);
  if (!lease) return std::unexpected(std::move(lease.error()));
  int code = sqlite3_step(lease->get());
  if (code == SQLITE_DONE) return {};
  if (code == SQLITE_ROW)
    return std::unexpected(StoreError::refusal("a statement answered a row where none was expected"));
  return std::unexpected(error_of(code));
}

Result<void> Database::checkpoint_whole() {
  int log = 0;
  int written = 0;
  const int code =
      sqlite3_wal_checkpoint_v2(connection_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &written);
  if (code != SQLITE_OK) return std::unexpected(error_of(code));
  // An emptied WAL answers 0 and 0 (a base not in WAL, -1 and -1): any other pair left frames unwritten.
  if (log != written) {
    return std::unexpected(StoreError{
        "only " + decimal(written) + " of the " + decimal(log) + " pages of the WAL reached the base file",
        SQLITE_BUSY});
  }
  return {};
}

Result<std::optional<Row>> Database::first(std::string_view sql, std::span<const Value> params) {
  auto lease = prepare(sql, params);
  if (!lease) return std::unexpected(std::move(lease.error()));
  int code = sqlite3_step(lease->get());
  if (code == SQLITE_DONE) return std::optional<Row>();
  if (code != SQLITE_ROW) return std::unexpected(error_of(code));
  Row row;
  if (auto read = read_row(lease->get(), row); !read) return std::unexpected(std::move(read.error()));
  return std::optional<Row>(std::move(row));
}

Result<void> Database::each_row(std::string_view sql, std::span<const Value> params, const RowVisit& visit) {
  auto lease = prepare(sql, params);
  if (!lease) return std::unexpected(std::move(lease.error()));
  Row row;
  for (;;) {
    int code = sqlite3_step(lease->get());
    if (code == SQLITE_DONE) return {};
    if (code != SQLITE_ROW) return std::unexpected(error_of(code));
    if (auto read = read_row(lease->get(), row); !read) return read;
    if (auto visited = visit(row); !visited) return visited;
  }
}

Result<void> Database::each_row_view(std::string_view sql, std::span<const Value> params,
                                     const RowViewVisit& visit) {
  auto lease = prepare(sql, params);
  if (!lease) return std::unexpected(std::move(lease.error()));
  const RowView row(lease->get());
  for (;;) {
    int code = sqlite3_step(lease->get());
    if (code == SQLITE_DONE) return {};
    if (code != SQLITE_ROW) return std::unexpected(error_of(code));
    if (auto visited = visit(row); !visited) return visited;
    if (row.out_of_memory_) return std::unexpected(out_of_memory());
  }
}

void Database::visit_row_in_step(sqlite3_context* context, int count, sqlite3_value** cells) {
  auto& walk = *static_cast<RowsInStep*>(sqlite3_user_data(context));
  if (walk.visit == nullptr) return sqlite3_result_error(context, "a row was handed to no walk", -1);
  const RowView row(cells, count);
  try {
    if (auto visited = (*walk.visit)(row); !visited) {
      walk.failure = std::move(visited.error());
      return sqlite3_result_error(context, walk.failure->message.c_str(), -1);
    }
  } catch (const std::bad_alloc&) {
    // Nothing may leave through SQLite's own frames.
    return sqlite3_result_error_nomem(context);
  }
  if (row.out_of_memory_) return sqlite3_result_error_nomem(context);
  // The row that ends the walk is answered, which returns from the step.
  if (row.ended_) {
    walk.ended = true;
    return sqlite3_result_int(context, 1);
  }
  // The result left NULL keeps the row out of the answer as a false one would, with no value set a row.
}

Result<void> Database::each_row_in_step(std::string_view sql, std::span<const Value> params,
                                        const RowViewVisit& visit) {
  // Defined once per connection: defining a function again would expire every statement prepared with it.
  if (!rows_in_step_) {
    auto walk = std::make_unique<RowsInStep>();
    const int code =
        sqlite3_create_function_v2(connection_, row_visit_function, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                   walk.get(), visit_row_in_step, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return std::unexpected(error_of(code));
    rows_in_step_ = std::move(walk);
  }
  auto lease = prepare(sql, params);
  if (!lease) return std::unexpected(std::move(lease.error()));
  // A visit may walk again on this connection: the outer walk takes the rows again once the inner ends.
  struct Taken {
    RowsInStep& walk;
    const RowViewVisit* outer;
    ~Taken() { walk.visit = outer; }
  } taken{*rows_in_step_, std::exchange(rows_in_step_->visit, &visit)};
  rows_in_step_->failure.reset();
  rows_in_step_->ended = false;
  sqlite3_stmt_status(lease->get(), SQLITE_STMTSTATUS_SORT, 1);
  const int code = sqlite3_step(lease->get());
  // Taken at once: a walk this visit began on the connection has its own.
  const bool ended = std::exchange(rows_in_step_->ended, false);
  // The function sees the rows as the scan meets them: a statement that sorts them for its ORDER BY has
  // handed them out of that order, which its walk counts on.
  if (sqlite3_stmt_status(lease->get(), SQLITE_STMTSTATUS_SORT, 1) != 0)
    return std::unexpected(StoreError::refusal("a walk in the step met its rows out of their order"));
  if (code == SQLITE_DONE || (code == SQLITE_ROW && ended)) return {};
  if (code == SQLITE_ROW)
    return std::unexpected(StoreError::refusal("a walk in the step answered a row instead of visiting it"));
  if (rows_in_step_->failure) return std::unexpected(*std::exchange(rows_in_step_->failure, std::nullopt));
  return std::unexpected(error_of(code));
}

// The walks call these for every cell of millions of rows: each `sqlite3_column_*` call looks the column up
// and settles the statement's error state again, where one lookup of the cell serves its kind and its
// contents. The cell is only read on the connection's own thread, while the row stands.
inline sqlite3_value* RowView::at(int column) const {
  if (statement_ != nullptr) return sqlite3_column_value(statement_, column);
  return column >= 0 && column < count_ ? cells_[column] : nullptr;
}

bool RowView::integer_into(int column, std::int64_t& n) const {
  sqlite3_value* cell = at(column);
  if (cell == nullptr || sqlite3_value_type(cell) != SQLITE_INTEGER) return false;
  n = static_cast<std::int64_t>(sqlite3_value_int64(cell));
  return true;
}

// Millions of texts are read through these: defined inline before their callers.
inline std::optional<std::string_view> RowView::bytes_of(sqlite3_value* cell) const {
  auto bytes = text_bytes(cell);
  if (!bytes) {
    out_of_memory_ = true;
    return std::nullopt;
  }
  return *bytes;
}

inline std::optional<std::string_view> RowView::text_of(sqlite3_value* cell) const {
  const auto text = bytes_of(cell);
  if (!text || !valid_utf8(*text)) return std::nullopt;
  return text;
}

std::optional<std::string_view> RowView::text(int column) const {
  sqlite3_value* cell = at(column);
  if (cell == nullptr || sqlite3_value_type(cell) != SQLITE_TEXT) return std::nullopt;
  return text_of(cell);
}

Result<Value> RowView::value(int column) const {
  Value cell;
  sqlite3_value* value = at(column);
  if (value == nullptr) return cell;
  if (auto read = read_value(value, cell); !read) return std::unexpected(std::move(read.error()));
  return cell;
}

// Set in place: the walks read millions of cells into the same few.
inline void RowView::read_cell(sqlite3_value* cell, Cell& out) const {
  out.kind = Cell::Kind::other;
  if (cell == nullptr) return;
  switch (sqlite3_value_type(cell)) {
    case SQLITE_INTEGER:
      out.kind = Cell::Kind::integer;
      out.integer = static_cast<std::int64_t>(sqlite3_value_int64(cell));
      return;
    case SQLITE_FLOAT:
      out.kind = Cell::Kind::real;
      out.real = sqlite3_value_double(cell);
      return;
    case SQLITE_TEXT:
      if (const auto text = text_of(cell)) {
        out.kind = Cell::Kind::text;
        out.text = *text;
      }
      return;
    default:
      return;
  }
}

RowView::Cell RowView::cell(int column) const {
  Cell cell;
  read_cell(at(column), cell);
  return cell;
}

void RowView::cells(std::span<Cell> cells) const {
  for (std::size_t c = 0; c < cells.size(); ++c) read_cell(at(static_cast<int>(c)), cells[c]);
}

int RowView::size() const { return statement_ != nullptr ? sqlite3_column_count(statement_) : count_; }

bool RowView::real_into(int column, double& x) const {
  sqlite3_value* cell = at(column);
  if (cell == nullptr || sqlite3_value_type(cell) != SQLITE_FLOAT) return false;
  x = sqlite3_value_double(cell);
  return true;
}

std::optional<std::string_view> RowView::stored_text(int column) const {
  sqlite3_value* cell = at(column);
  if (cell == nullptr || sqlite3_value_type(cell) != SQLITE_TEXT) return std::nullopt;
  return bytes_of(cell);
}

namespace {

// A file descriptor closed with its holder.
struct OpenFile {
  int fd = -1;
  explicit OpenFile(int opened) : fd(opened) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

bool holds_bytes(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && status.st_size > 0;
}

bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Every byte of `source` into a new `target`, by the kernel; false when any step fails.
bool kernel_copy(const std::string& source, const std::string& target) {
  const OpenFile in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (in.fd < 0 || ::fstat(in.fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const OpenFile out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (out.fd < 0) return false;
  for (off_t left = status.st_size; left > 0;) {
    const ssize_t moved =
        ::copy_file_range(in.fd, nullptr, out.fd, nullptr, static_cast<std::size_t>(left), 0);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return false;
    left -= moved;
  }
  return true;
}

// The source's file copied whole by the kernel, a few times faster than SQLite's backup, while `from` reads
// it in one transaction that keeps the file as it is: under the reader's shared lock a rollback journal's
// writer cannot commit, and a write-ahead log found empty while the read is held gave the read nothing to
// take from it, so no checkpoint may write into the file before the read ends. False, having waited for
// no writer, when the file cannot be taken this way (a log with frames, a writer at work, leftovers of
// another base beside the target, a failed copy): the caller then makes the copy through SQLite.
bool copied_by_the_kernel(sqlite3* from, std::string_view source, std::string_view target) {
  const std::string source_path(source);
  const std::string target_path(target);
  if (exists(target_path + "-wal") || exists(target_path + "-journal")) return false;
  sqlite3_busy_timeout(from, 0);
  if (sqlite3_exec(from, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  // The first read takes the lock and checks the header: a file that is no base, or one a writer must
  // first recover, fails here and is left to the backup to refuse in its own words.
  const bool read =
      sqlite3_exec(from, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) == SQLITE_OK;
  const bool copied = read && !holds_bytes(source_path + "-wal") && kernel_copy(source_path, target_path);
  sqlite3_exec(from, "ROLLBACK", nullptr, nullptr, nullptr);
  return copied;
}

}  // namespace

std::expected<void, CopyRefusal> copy_base(std::string_view source, std::string_view target, int wait_ms,
                                           int attempts) {
  const auto unreadable = std::unexpected(CopyRefusal{CopyRefusal::Kind::unreadable, {}});
  auto from = Database::open(source, Database::Opening::read_only);
  if (!from) return unreadable;
  if (copied_by_the_kernel(from->connection_, source, target)) return {};
  from->set_busy_wait_ms(wait_ms);
  auto to = Database::open(target);
  if (!to) return std::unexpected(CopyRefusal{CopyRefusal::Kind::unwritable, to.error().message});
  // Flushing the copy's tens of megabytes would take most of its time, for a file no later launch reads.
  if (auto unflushed = to->execute("PRAGMA synchronous = OFF"); !unflushed)
    return std::unexpected(CopyRefusal{CopyRefusal::Kind::unwritable, unflushed.error().message});
  sqlite3_backup* backup = sqlite3_backup_init(to->connection_, "main", from->connection_, "main");
  if (backup == nullptr) {
    return std::unexpected(CopyRefusal{CopyRefusal::Kind::unwritable,
                                       to->error_of(sqlite3_extended_errcode(to->connection_)).message});
  }
  int step = SQLITE_OK;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    step = sqlite3_backup_step(backup, -1);
    if ((step & 0xFF) != SQLITE_BUSY && (step & 0xFF) != SQLITE_LOCKED) break;
  }
  const int source_code = sqlite3_extended_errcode(from->connection_);
  sqlite3_backup_finish(backup);
  if (step == SQLITE_DONE) return {};
  // A base its writer must first recover answers "read-only" to a reader: it waits for its writer too.
  if ((step & 0xFF) == SQLITE_BUSY || (step & 0xFF) == SQLITE_LOCKED || (step & 0xFF) == SQLITE_READONLY ||
      (source_code & 0xFF) == SQLITE_READONLY) {
    return std::unexpected(CopyRefusal{CopyRefusal::Kind::busy, {}});
  }
  return unreadable;
}

Result<void> Database::set_cache_kib(std::int64_t kib) {
  return execute("PRAGMA cache_size = -" + decimal(kib));
}

Result<std::int64_t> Database::user_version() {
  auto row = first("PRAGMA user_version");
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row || (*row)->empty()) return 0;
  return as_integer((**row)[0]).value_or(0);
}

void Database::set_checkpoint_pages(int pages) { checkpoints_->pages = pages; }

int Database::after_commit(void* checkpoints, sqlite3* connection, const char* schema, int frames) {
  auto& asked = *static_cast<Checkpoints*>(checkpoints);
  // Fewer pages than after the last commit: the WAL was begun again from its start.
  const int written = frames >= asked.frames ? frames - asked.frames : frames;
  asked.frames = frames;
  const bool small = written <= small_commit_pages && asked.pages > small_commits_checkpoint_pages;
  if (frames >= asked.pages || (small && frames >= small_commits_checkpoint_pages)) {
    // As SQLite's own hook: a checkpoint that readers cut short is taken up again by a later commit.
    (void)sqlite3_wal_checkpoint_v2(connection, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

namespace {

// An eighth of the base, between `least` and `most` KiB, and no more than `bound` but for the least.
std::int64_t cache_of(std::int64_t base_pages, std::int64_t least, std::int64_t most,
                      std::optional<std::int64_t> bound) {
  constexpr std::int64_t page_kib = 4;
  return std::clamp<std::int64_t>(base_pages * page_kib / 8, least,
                                  std::max(least, std::min(most, bound.value_or(most))));
}

}  // namespace

std::int64_t Database::between_parts_cache_kib(std::int64_t base_pages,
                                               std::optional<std::int64_t> most_kib) {
  return cache_of(base_pages, 1 << 10, 4 << 10, most_kib);
}

std::int64_t Database::indexing_cache_kib(std::int64_t base_pages, std::optional<std::int64_t> most_kib) {
  return cache_of(base_pages, 1 << 10, 8 << 10, most_kib);
}

std::int64_t Database::page_count() {
  auto row = first("PRAGMA page_count");
  return row && *row && !(*row)->empty() ? as_integer((**row)[0]).value_or(0) : 0;
}

void Database::bound_wal_to_base() {
  set_checkpoint_pages(static_cast<int>(
      std::clamp<std::int64_t>(page_count() / 4, least_parts_checkpoint_pages, checkpoint_pages)));
}

Result<void> Database::set_user_version(std::int64_t version) {
  return execute("PRAGMA user_version = " + decimal(version));
}

bool Database::in_transaction() const { return sqlite3_get_autocommit(connection_) == 0; }

namespace {

void run_test(sqlite3_context* context, int, sqlite3_value** arguments) {
  const auto& test = *static_cast<const std::function<bool(std::int64_t)>*>(sqlite3_user_data(context));
  sqlite3_result_int(
      context, sqlite3_value_type(arguments[0]) == SQLITE_INTEGER && test(sqlite3_value_int64(arguments[0])));
}

}  // namespace

Database::Test::Test(sqlite3* connection, std::string name, std::function<bool(std::int64_t)> test)
    : connection_(connection),
      name_(std::move(name)),
      test_(std::make_unique<std::function<bool(std::int64_t)>>(std::move(test))) {}

Database::Test::Test(Test&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      name_(std::move(other.name_)),
      test_(std::move(other.test_)) {}

Database::Test::~Test() {
  // Removing the function expires the statements prepared with it: none runs it once its test is gone.
  if (connection_ != nullptr)
    sqlite3_create_function_v2(connection_, name_.c_str(), 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
}

Result<Database::Test> Database::define_test(std::string name, std::function<bool(std::int64_t)> test) {
  Test defined(connection_, std::move(name), std::move(test));
  const int code =
      sqlite3_create_function_v2(connection_, defined.name_.c_str(), 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                 defined.test_.get(), run_test, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) {
    defined.connection_ = nullptr;
    return std::unexpected(error_of(code));
  }
  return defined;
}

}  // namespace quillex::store::sqlite
