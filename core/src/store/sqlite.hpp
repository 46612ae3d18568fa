#pragma once

// A small typed wrapper over SQLite: the only place that sees sqlite3.h.

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;
struct sqlite3_context;

namespace quillex::store::sqlite {

// The one error of the store: SQLite's message and extended result code, or one of the store's own refusals
// (no code).
struct StoreError {
  std::string message;
  std::optional<std::int32_t> code;
  // Met by the COMMIT of a write transaction.
  bool at_commit = false;

  // A change of a card that the base does not hold (erased here or on another device): it can never be
  // written.
  bool of_absent_card = false;

  static StoreError refusal(std::string message) { return StoreError{std::move(message), std::nullopt}; }
  static StoreError absent_card(std::string message) {
    return StoreError{std::move(message), std::nullopt, false, true};
  }

  const std::string& display() const { return message; }
  // Another connection held the base past the busy wait (SQLite's primary code SQLITE_BUSY).
  bool is_busy() const;
  // The disk is full (SQLITE_FULL).
  bool is_full() const;
  // The connection may only read: the file or its folder refused writing when it was opened
  // (SQLITE_READONLY).
  bool is_read_only() const;
  // A COMMIT that failed on an I/O error, such as a flush of the WAL that the system refused: SQLite may
  // have written the transaction whole before that, and then the base holds it after a restart.
  bool maybe_written() const;
};

template <class T>
using Result = std::expected<T, StoreError>;

struct Null {
  bool operator==(const Null&) const = default;
};
using Bytes = std::vector<std::uint8_t>;

// A text cell that is not valid UTF-8, written by another program or damaged. It is no text to any reader,
// which passes its row over as it does a row whose column holds another kind. Bound as a parameter, it is
// the same text cell again, so that a walk ordered by it resumes after it.
struct UnreadableText {
  std::string bytes;
  bool operator==(const UnreadableText&) const = default;
};

// A value as SQLite stores it. A text is always valid UTF-8; a double read from a base is always finite.
using Value = std::variant<Null, std::int64_t, double, std::string, Bytes, UnreadableText>;
using Row = std::vector<Value>;

inline bool is_null(const Value& value) { return std::holds_alternative<Null>(value); }
inline std::optional<std::int64_t> as_integer(const Value& value) {
  if (auto* n = std::get_if<std::int64_t>(&value)) return *n;
  return std::nullopt;
}
inline std::optional<double> as_real(const Value& value) {
  if (auto* d = std::get_if<double>(&value)) return *d;
  return std::nullopt;
}
inline const std::string* as_text(const Value& value) { return std::get_if<std::string>(&value); }
inline const Bytes* as_bytes(const Value& value) { return std::get_if<Bytes>(&value); }
// The bytes of a text cell, readable or not, as SQLite compares them; nothing for another kind.
inline const std::string* stored_text(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return text;
  if (const auto* unreadable = std::get_if<UnreadableText>(&value)) return &unreadable->bytes;
  return nullptr;
}

// Handed each row in turn; a failure stops the walk. The row may be moved from.
using RowVisit = std::function<Result<void>(Row&)>;

// The row a statement stands on, read in place without copying a cell: for walks over many rows that look
// at a few cells each. Its texts are valid until the visit returns. Each cell reads as `Row` would hold it.
class RowView {
 public:
  explicit RowView(sqlite3_stmt* statement) : statement_(statement) {}
  // The cells handed to a function of a statement, read as the row's columns.
  RowView(sqlite3_value** cells, int count) : cells_(cells), count_(count) {}

  // The column's integer; nothing when it holds another kind.
  std::optional<std::int64_t> integer(int column) const {
    std::int64_t n = 0;
    return integer_into(column, n) ? std::optional(n) : std::nullopt;
  }
  // The column's text when it holds valid UTF-8; nothing for any other kind or bytes. A text SQLite had
  // no memory for fails the walk once the visit returns.
  std::optional<std::string_view> text(int column) const;
  // The column as a `Row` holds it.
  Result<Value> value(int column) const;

  // The column looked at once, for a reader that takes whichever of those kinds it holds: what `integer`,
  // `real` and `text` give, asked one after another, without asking the cell's kind three times.
  struct Cell {
    enum class Kind { integer, real, text, other };
    Kind kind = Kind::other;
    std::int64_t integer = 0;
    // As stored, an infinity included.
    double real = 0;
    std::string_view text;
  };
  Cell cell(int column) const;
  // The first `cells.size()` columns, each looked at as `cell` looks at one, in one call: for the walks of
  // millions of rows, which read every column they are handed.
  void cells(std::span<Cell> cells) const;
  // In a walk in the step, ends the walk at this row once the visit returns: no row after it is read. For a
  // walk whose end one of its rows shows (the first past a range, in a scan in the range's order), so that
  // the statement checks no bound at each row.
  void end_walk() const { ended_ = true; }

  // For readers of other programs' files, which take a cell as it was stored:
  // How many columns the row has.
  int size() const;
  // The column's real as stored, an infinity included; nothing when it holds another kind.
  std::optional<double> real(int column) const {
    double x = 0;
    return real_into(column, x) ? std::optional(x) : std::nullopt;
  }
  // The column's text bytes as stored, valid UTF-8 or not; nothing for any other kind. Valid and failing
  // as `text` is.
  std::optional<std::string_view> stored_text(int column) const;

 private:
  friend class Database;
  // `integer` and `real` are read through these and made whole in the caller: an optional number handed
  // back from a call has its flag stored as a byte and loaded again with the number as one word, which the
  // processor cannot forward from the store, a stall at each of the millions of cells a walk reads.
  bool integer_into(int column, std::int64_t& n) const;
  bool real_into(int column, double& x) const;
  // A text cell's bytes when they are valid UTF-8.
  std::optional<std::string_view> text_of(sqlite3_value* cell) const;
  void read_cell(sqlite3_value* cell, Cell& out) const;
  // A text cell's bytes as stored; none, and the row marked out of memory, when SQLite could not give them.
  std::optional<std::string_view> bytes_of(sqlite3_value* cell) const;
  // The column's cell, or none past the cells a function was handed.
  sqlite3_value* at(int column) const;
  sqlite3_stmt* statement_ = nullptr;
  sqlite3_value** cells_ = nullptr;
  int count_ = 0;
  mutable bool out_of_memory_ = false;
  mutable bool ended_ = false;
};
using RowViewVisit = std::function<Result<void>(const RowView&)>;

// Why a copy of another program's base could not be made.
struct CopyRefusal {
  enum class Kind {
    // Its writer held it past the waits, or it must first be recovered by a writer.
    busy,
    // Not a base, damaged, or refused.
    unreadable,
    // The copy could not be written; `message` is SQLite's text.
    unwritable,
  };
  Kind kind = Kind::unreadable;
  std::string message;
};

// Copies the whole base at `source` into `target` with SQLite's online backup, so that another program's
// base is only ever read, and only while the copy is made: `source` opens read-only, and its writer is
// waited for `wait_ms` at each of `attempts` tries. `target` is created when missing; it is the caller's
// working copy, written without flushes, which no later launch opens.
std::expected<void, CopyRefusal> copy_base(std::string_view source, std::string_view target, int wait_ms,
                                           int attempts);

// One connection to a base of the core, used by one thread at a time.
class Database {
 public:
  static constexpr std::size_t statement_cache_capacity = 16;
  static constexpr int default_busy_wait_ms = 2000;
  static constexpr int patient_busy_wait_ms = 30000;

  // The ways the core opens a base. The path is always taken as a file name, never as a URI, and the
  // connection goes without SQLite's own mutex.
  enum class Opening {
    // Read-write, created when missing.
    create_when_missing,
    // Read-write, never created; an empty file is no base (SQLITE_NOTADB, "file is not a database").
    existing_only,
    read_only,
  };
  static Result<Database> open(std::string_view path, Opening opening = Opening::create_when_missing);
  static Result<Database> open_existing(std::string_view path) { return open(path, Opening::existing_only); }
  static Result<Database> open_read_only(std::string_view path) { return open(path, Opening::read_only); }

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  void wait_longer();
  // How long a statement waits for another connection to let go of the base, in milliseconds.
  int busy_wait_ms() const { return busy_wait_ms_; }
  void set_busy_wait_ms(int ms);
  // The absolute path of the base file the connection reads.
  std::string path() const;

  // One or more statements without parameters; rows are discarded.
  Result<void> execute(std::string_view sql);
  // One statement that must not answer a row.
  Result<void> run(std::string_view sql, std::span<const Value> params);
  Result<void> run(std::string_view sql, std::initializer_list<Value> params = {}) {
    return run(sql, std::span<const Value>(params.begin(), params.size()));
  }
  // The first row of one statement, or nothing when it answers none.
  Result<std::optional<Row>> first(std::string_view sql, std::span<const Value> params);
  Result<std::optional<Row>> first(std::string_view sql, std::initializer_list<Value> params = {}) {
    return first(sql, std::span<const Value>(params.begin(), params.size()));
  }
  Result<void> each_row(std::string_view sql, std::span<const Value> params, const RowVisit& visit);
  Result<void> each_row(std::string_view sql, std::initializer_list<Value> params, const RowVisit& visit) {
    return each_row(sql, std::span<const Value>(params.begin(), params.size()), visit);
  }
  // The same walk, each row seen in place.
  Result<void> each_row_view(std::string_view sql, std::span<const Value> params, const RowViewVisit& visit);
  Result<void> each_row_view(std::string_view sql, std::initializer_list<Value> params,
                             const RowViewVisit& visit) {
    return each_row_view(sql, std::span<const Value>(params.begin(), params.size()), visit);
  }
  // The same walk inside the statement's step, for walks over millions of rows: `sql` hands each row's cells
  // to the function `row_visit_function` in its condition, as in "SELECT 1 FROM t WHERE k BETWEEN ? AND ?
  // AND quillex_visit_row(k, a, b) ORDER BY k", which gives them to `visit` as a row's columns and keeps the
  // row out of the answer: no row costs a return from the step, nor a call for each cell. The rows come in
  // the order of the statement's scan: one that would sort them for its ORDER BY is refused, having handed
  // them unsorted. A visit may end the walk at a row (`RowView::end_walk`). No view, trigger or part of a
  // base's schema can call the function.
  static constexpr char row_visit_function[] = "quillex_visit_row";
  Result<void> each_row_in_step(std::string_view sql, std::span<const Value> params,
                                const RowViewVisit& visit);

  // Writes every transaction of the WAL into the base file and empties the WAL, waiting for readers as long
  // as the busy wait, so that the base file alone holds the base. A reader that stays answers SQLITE_BUSY;
  // a refused write or flush, its own failure: the WAL then still holds what the file lacks.
  Result<void> checkpoint_whole();

  // The most memory the connection's page cache holds, in KiB: SQLite's own default while it reads, more
  // while it writes, so that a large transaction keeps the pages it changes instead of writing them to the
  // WAL and reading them back. Lowering it frees the pages beyond it.
  static constexpr std::int64_t reading_cache_kib = 2000;
  static constexpr std::int64_t writing_cache_kib = 64 << 10;
  // Kept between the transactions of a base written part by part: the inner pages of its indexes and the
  // leaves the parts append to, not the whole base. 4 MiB keeps most of the speed of 64 and an import's
  // memory where it was; 8 MiB raised it by 3 to 8 MB for a small file of many cards. A base still small
  // (under 32 MB) keeps an eighth of its pages so far, at least 1 MiB, rather than most of them a second
  // time beside the system's cache of its file: with a quarter, a file of 1.35 MB making a base of 20 MB
  // ended its import 1.5 MB higher, and no faster.
  // Given `most_kib`, no more than that, but for the least.
  static std::int64_t between_parts_cache_kib(std::int64_t base_pages,
                                              std::optional<std::int64_t> most_kib = std::nullopt);
  // While indexes are made over a filled base: SQLite's sort of their entries holds as much as the page
  // cache besides it before it spills to a file. At 64 MiB the two took an import's memory to 9 times its
  // file, and 8 MiB still added 8 MB to the import of a small file making a base of 20 MB; an eighth of
  // the base, between 1 and 8 MiB, sorts as fast (a base of 26 MB of many values took half as long again
  // with 1 MiB; a base of 6 MB sorts in 1 MiB as fast as in 2, and 1 MB lower).
  static std::int64_t indexing_cache_kib(std::int64_t base_pages,
                                         std::optional<std::int64_t> most_kib = std::nullopt);
  Result<void> set_cache_kib(std::int64_t kib);
  // The size of the WAL, in pages, past which a commit writes it into the base file (SQLite's own default
  // is 1,000): a base written in many transactions of many pages each, as an import writes its parts, is
  // copied once for many commits instead of once for each. Each commit is flushed to the WAL all the same.
  static constexpr int checkpoint_pages = 16384;
  // A commit of at most `small_commit_pages` writes the WAL into the base file once it holds
  // `small_commits_checkpoint_pages`, SQLite's own default, so that the next commits write over the WAL's
  // start again: a small commit that makes the WAL file longer waits for the file system's journal besides
  // its own flush, a quarter more time for a commit of one value, and a run of small edits reaches the
  // larger bound only after thousands of them.
  static constexpr int small_commit_pages = 64;
  static constexpr int small_commits_checkpoint_pages = 1000;
  // While a base is written part by part: the WAL goes into the base file once it holds a quarter of the
  // pages the base has so far, and at least this many, so that the disk the writing needs stays near the
  // size of what it writes, while each page is still copied about once.
  static constexpr int least_parts_checkpoint_pages = 256;
  // The size at which a commit writes the WAL into the base file: `checkpoint_pages`, or for a base written
  // part by part the bound above, from its size now. Best effort: a failure changes only the disk used.
  void set_checkpoint_pages(int pages);
  void bound_wal_to_base();
  // The pages the base has now; 0 when they cannot be counted.
  std::int64_t page_count();

  Result<std::int64_t> user_version();
  Result<void> set_user_version(std::int64_t version);
  bool in_transaction() const;

  // The SQL function `name(n)` on this connection while the returned value lives: 1 when n is an integer
  // that `test` holds, else 0, so that a statement counts or keeps the rows of numbers known in memory
  // without handing each row out. `test` runs in the statement's step, on its thread, once for each time
  // the statement asks, so that it may keep what it has seen.
  class Test {
   public:
    Test(Test&& other) noexcept;
    Test(const Test&) = delete;
    Test& operator=(const Test&) = delete;
    Test& operator=(Test&&) = delete;
    ~Test();

   private:
    friend class Database;
    Test(sqlite3* connection, std::string name, std::function<bool(std::int64_t)> test);
    sqlite3* connection_;
    std::string name_;
    std::unique_ptr<std::function<bool(std::int64_t)>> test_;
  };
  Result<Test> define_test(std::string name, std::function<bool(std::int64_t)> test);

 private:
  // The online copy drives SQLite's backup between two connections.
  friend std::expected<void, CopyRefusal> copy_base(std::string_view, std::string_view, int, int);
  struct CachedStatement {
    std::string sql;
    sqlite3_stmt* statement = nullptr;
    bool in_use = false;
  };
  class Lease;

  explicit Database(sqlite3* connection);
  void close();
  Result<Lease> prepare(std::string_view sql, std::span<const Value> params);
  StoreError error_of(int code) const;

  // What the connection's commits ask of the checkpoints; held apart, as SQLite keeps its address.
  struct Checkpoints {
    int pages = checkpoint_pages;
    // The WAL's pages after the last commit.
    int frames = 0;
  };
  static int after_commit(void* checkpoints, sqlite3* connection, const char* schema, int frames);

  sqlite3* connection_ = nullptr;
  int busy_wait_ms_ = default_busy_wait_ms;
  // Most recently used first.
  std::vector<CachedStatement> cache_;
  std::unique_ptr<Checkpoints> checkpoints_ = std::make_unique<Checkpoints>();
  // The walk that `row_visit_function` hands its rows to, once defined on the connection; held apart, as
  // SQLite keeps its address.
  struct RowsInStep {
    const RowViewVisit* visit = nullptr;
    std::optional<StoreError> failure;
    // The visit ended the walk: its row is the statement's answer.
    bool ended = false;
  };
  static void visit_row_in_step(sqlite3_context* context, int count, sqlite3_value** cells);
  std::unique_ptr<RowsInStep> rows_in_step_;
};

}  // namespace quillex::store::sqlite
