#include "store/sqlite.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/temp_dir.hpp"

namespace quillex::store::sqlite {
namespace {

using quillex::testing::TempDir;

Database open_new(const TempDir& dir, const std::string& name = "base.sqlite") {
  auto db = Database::open((dir / name).string());
  EXPECT_TRUE(db.has_value()) << db.error().message;
  return std::move(*db);
}

Row first_row(Database& db, std::string_view sql, std::initializer_list<Value> params = {}) {
  auto row = db.first(sql, params);
  EXPECT_TRUE(row.has_value()) << row.error().message;
  EXPECT_TRUE(row->has_value());
  return row->value_or(Row{});
}

std::int64_t busy_timeout(Database& db) {
  return as_integer(first_row(db, "PRAGMA busy_timeout")[0]).value_or(-1);
}

TEST(Database, OpenExistingOnMissingFileCreatesNothing) {
  TempDir dir;
  auto path = (dir / "missing.sqlite").string();
  auto existing = Database::open_existing(path);
  ASSERT_FALSE(existing);
  EXPECT_EQ(existing.error().code, 14);
  EXPECT_FALSE(std::filesystem::exists(path));
  auto read_only = Database::open(path, Database::Opening::read_only);
  ASSERT_FALSE(read_only);
  EXPECT_EQ(read_only.error().code, 14);
  EXPECT_FALSE(std::filesystem::exists(path));

  auto created = Database::open(path);
  ASSERT_TRUE(created) << created.error().message;
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(created->user_version(), 0);
}

TEST(Database, ReadOnlyRefusesWrites) {
  TempDir dir;
  auto path = (dir / "base.sqlite").string();
  {
    auto db = open_new(dir);
    ASSERT_TRUE(db.execute("CREATE TABLE t (x)"));
  }
  auto db = Database::open_read_only(path);
  ASSERT_TRUE(db) << db.error().message;
  EXPECT_TRUE(db->first("SELECT count(*) FROM t"));
  auto written = db->run("INSERT INTO t VALUES (1)");
  ASSERT_FALSE(written);
  ASSERT_TRUE(written.error().code);
  EXPECT_EQ(*written.error().code & 0xFF, 8);
}

TEST(Database, RefusesPathsItCannotTakeAsFileNames) {
  auto with_nul = Database::open(std::string("base\0.sqlite", 12));
  ASSERT_FALSE(with_nul);
  EXPECT_FALSE(with_nul.error().code);
  auto empty = Database::open("");
  ASSERT_FALSE(empty);
  EXPECT_FALSE(empty.error().code);
}

// A name that SQLite would read as a URI or as a memory base is a file in the current folder.
TEST(Database, NamesAreNeverReadAsUris) {
  TempDir dir;
  auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  for (std::string name : {"file:x?mode=memory", "file:y?mode=ro", ":memory:"}) {
    SCOPED_TRACE(name);
    {
      auto db = Database::open(name);
      ASSERT_TRUE(db) << db.error().message;
      ASSERT_TRUE(db->execute("CREATE TABLE t (x); INSERT INTO t VALUES (7)"));
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / name));
    auto again = Database::open_existing(name);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(as_integer(first_row(*again, "SELECT x FROM t")[0]), 7);
  }
  std::filesystem::current_path(before);
}

TEST(Database, ValuesRoundTrip) {
  TempDir dir;
  auto db = open_new(dir);
  ASSERT_TRUE(db.execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v)"));
  std::vector<Value> values = {
      Null{}, std::int64_t{-9'007'199'254'740'993}, 2.5, std::string("caf\xC3\xA9 \0x", 8), Bytes{0, 1, 255},
      Bytes{}};
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_TRUE(db.run("INSERT INTO t (k, v) VALUES (?, ?)", {static_cast<std::int64_t>(i), values[i]}));
  }
  std::vector<Value> read;
  ASSERT_TRUE(db.each_row("SELECT v FROM t ORDER BY k", {}, [&](Row& row) -> Result<void> {
    read.push_back(std::move(row[0]));
    return {};
  }));
  EXPECT_EQ(read, values);
  // An empty byte string is a zero-length blob, not null.
  EXPECT_EQ(first_row(db, "SELECT typeof(v) FROM t WHERE k = 5")[0], Value(std::string("blob")));
}

TEST(Database, RowsAndNoRows) {
  TempDir dir;
  auto db = open_new(dir);
  ASSERT_TRUE(db.execute("CREATE TABLE t (x); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)"));

  auto ran = db.run("SELECT x FROM t ORDER BY x");
  ASSERT_FALSE(ran);
  EXPECT_FALSE(ran.error().code);
  auto pragma = db.run("PRAGMA user_version");
  ASSERT_FALSE(pragma);

  EXPECT_EQ(first_row(db, "SELECT x FROM t ORDER BY x"), Row{Value(std::int64_t{1})});
  // A first that stopped after one row leaves nothing pending: the table can be changed at once.
  ASSERT_TRUE(db.run("DROP TABLE t"));
  auto none = db.first("SELECT 1 WHERE 0");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST(Database, ATestCountsTheNumbersItHoldsOnlyWhileItLives) {
  TempDir dir;
  auto db = open_new(dir);
  ASSERT_TRUE(db.execute("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2), (3), ('2'), (2.0), (NULL)"));
  const std::string sql = "SELECT count(*) FROM t WHERE even(x)";
  {
    auto even = db.define_test("even", [](std::int64_t n) { return n % 2 == 0; });
    ASSERT_TRUE(even) << even.error().message;
    // Only integers are tested: a text or a real that reads as 2 is not one.
    EXPECT_EQ(first_row(db, sql), Row{Value(std::int64_t{1})});
    // The statement kept prepared is run again while the test lives.
    EXPECT_EQ(first_row(db, sql), Row{Value(std::int64_t{1})});
  }
  // Once the test is gone, no statement reaches it, not even the one prepared with it.
  auto gone = db.first(sql);
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().message.find("no such function"), std::string::npos) << gone.error().message;
  auto again = db.define_test("even", [](std::int64_t n) { return n == 3; });
  ASSERT_TRUE(again);
  EXPECT_EQ(first_row(db, sql), Row{Value(std::int64_t{1})});
}

TEST(Database, RefusesMalformedCalls) {
  TempDir dir;
  auto db = open_new(dir);
  ASSERT_TRUE(db.execute("CREATE TABLE t (x)"));

  auto too_few = db.run("INSERT INTO t VALUES (?)");
  ASSERT_FALSE(too_few);
  EXPECT_FALSE(too_few.error().code);
  auto too_many = db.run("INSERT INTO t VALUES (?)", {std::int64_t{1}, std::int64_t{2}});
  ASSERT_FALSE(too_many);
  EXPECT_FALSE(too_many.error().code);
  auto bad_text = db.run("INSERT INTO t VALUES (?)", {std::string("\xC3(")});
  ASSERT_FALSE(bad_text);
  EXPECT_FALSE(bad_text.error().code);
  auto two = db.run("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)");
  ASSERT_FALSE(two);
  EXPECT_FALSE(two.error().code);
  EXPECT_EQ(as_integer(first_row(db, "SELECT count(*) FROM t")[0]), 0);

  auto syntax = db.run("INSERT INTO t VALUES (1) nonsense");
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error().code, 1);
  EXPECT_NE(syntax.error().message.find("syntax error"), std::string::npos) << syntax.error().message;

  // A comment or blanks after the one statement are not a second statement; blanks before one do not hide it.
  EXPECT_TRUE(db.run("INSERT INTO t VALUES (1); -- one row"));
  EXPECT_TRUE(db.run("INSERT INTO t VALUES (1);\n\t \r\n"));
  EXPECT_FALSE(db.run("INSERT INTO t VALUES (1);\n\t INSERT INTO t VALUES (2)"));
  EXPECT_EQ(as_integer(first_row(db, "SELECT count(*) FROM t")[0]), 2);
}

// A base written by another program may hold texts that are not UTF-8 and infinite REALs.
TEST(Database, ForeignColumnValues) {
  TempDir dir;
  auto db = open_new(dir);
  ASSERT_TRUE(
      db.execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v);"
                 "INSERT INTO t VALUES (1, 9e999), (2, -9e999), (3, CAST(x'41ff' AS TEXT)), (4, 'B'), "
                 "(5, CAST(x'FFFE00' AS TEXT))"));
  EXPECT_EQ(first_row(db, "SELECT typeof(v) FROM t WHERE k = 1")[0], Value(std::string("real")));
  EXPECT_EQ(first_row(db, "SELECT v FROM t WHERE k = 1")[0], Value(Null{}));
  EXPECT_EQ(first_row(db, "SELECT v FROM t WHERE k = 2")[0], Value(Null{}));

  // A text that is not UTF-8 reads, but as no text: the walk goes on past it.
  std::vector<Value> read;
  ASSERT_TRUE(db.each_row("SELECT v FROM t WHERE k >= 3 ORDER BY k", {}, [&](Row& row) -> Result<void> {
    read.push_back(std::move(row[0]));
    return {};
  }));
  EXPECT_EQ(read, (std::vector<Value>{UnreadableText{"A\xFF"}, std::string("B"),
                                      UnreadableText{std::string("\xFF\xFE\0", 3)}}));
  EXPECT_EQ(as_text(read[0]), nullptr);
  EXPECT_EQ(as_bytes(read[0]), nullptr);
  ASSERT_NE(stored_text(read[0]), nullptr);
  EXPECT_EQ(*stored_text(read[0]), "A\xFF");
  EXPECT_EQ(*stored_text(read[1]), "B");

  // Bound again it is the same text cell, so that a walk in the order of that column resumes after it.
  EXPECT_EQ(first_row(db, "SELECT k, typeof(?) FROM t WHERE v = ?", {read[0], read[0]}),
            (Row{std::int64_t{3}, std::string("text")}));
  EXPECT_EQ(first_row(db, "SELECT k FROM t WHERE typeof(v) = 'text' AND v > ? ORDER BY v", {read[0]}),
            Row{std::int64_t{4}});
  // The same bytes given as a text are still refused.
  auto given = db.run("INSERT INTO t (v) VALUES (?)", {std::string("A\xFF")});
  ASSERT_FALSE(given);
  EXPECT_FALSE(given.error().code);
}

TEST(Database, EachRowStopsAtTheVisitorsFailure) {
  TempDir dir;
  auto db = open_new(dir);
  ASSERT_TRUE(db.execute("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2), (3)"));
  int seen = 0;
  auto walked = db.each_row("SELECT x FROM t", {}, [&](Row&) -> Result<void> {
    if (++seen == 2) return std::unexpected(StoreError{"enough", std::nullopt});
    return {};
  });
  ASSERT_FALSE(walked);
  EXPECT_EQ(walked.error().message, "enough");
  EXPECT_EQ(seen, 2);
  // The statement was reset: it runs again from the start.
  seen = 0;
  ASSERT_TRUE(db.each_row("SELECT x FROM t", {}, [&](Row&) -> Result<void> {
    ++seen;
    return {};
  }));
  EXPECT_EQ(seen, 3);
}

// A walk may run statements, its own among them, and more than the cache holds.
TEST(Database, StatementsRunInsideAWalk) {
  TempDir dir;
  auto db = open_new(dir);
  ASSERT_TRUE(db.execute("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2), (3)"));
  constexpr std::string_view walk = "SELECT x FROM t ORDER BY x";
  std::vector<std::int64_t> outer;
  std::int64_t inner_sum = 0;
  auto walked = db.each_row(walk, {}, [&](Row& row) -> Result<void> {
    outer.push_back(*as_integer(row[0]));
    auto inner = db.each_row(walk, {}, [&](Row& r) -> Result<void> {
      inner_sum += *as_integer(r[0]);
      return {};
    });
    if (!inner) return inner;
    for (int i = 0; i < 40; ++i) {
      auto sql = "SELECT " + std::to_string(i) + " + ?";
      auto got = db.first(sql, {std::int64_t{1}});
      if (!got) return std::unexpected(got.error());
      if (as_integer((**got)[0]) != i + 1) return std::unexpected(StoreError{"wrong answer", std::nullopt});
    }
    return {};
  });
  ASSERT_TRUE(walked) << walked.error().message;
  EXPECT_EQ(outer, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(inner_sum, 18);
}

// What a visit reads of a row through each of `RowView`'s readers, a column past the row's end included.
std::string readings_of(const RowView& row) {
  std::string out = std::to_string(row.size()) + ":";
  for (int c = 0; c <= row.size(); ++c) {
    const auto value = row.value(c);
    const RowView::Cell cell = row.cell(c);
    out += " [" + std::to_string(value ? static_cast<int>(value->index()) : -1);
    out += " " + std::to_string(static_cast<int>(cell.kind)) + " " + std::string(cell.text);
    out += " " + (row.integer(c) ? std::to_string(*row.integer(c)) : std::string("-"));
    out += " " + (row.real(c) ? std::to_string(*row.real(c)) : std::string("-"));
    out += " " + std::string(row.text(c).value_or("-"));
    out += " " + std::string(row.stored_text(c).value_or("-")) + "]";
  }
  // The row read in one call, as its cells are one by one.
  std::vector<RowView::Cell> cells(static_cast<std::size_t>(row.size()) + 1);
  row.cells(cells);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const RowView::Cell one = row.cell(static_cast<int>(c));
    EXPECT_EQ(cells[c].kind, one.kind) << c;
    EXPECT_EQ(cells[c].text, one.text) << c;
    if (one.kind == RowView::Cell::Kind::integer) {
      EXPECT_EQ(cells[c].integer, one.integer) << c;
    }
    if (one.kind == RowView::Cell::Kind::real) {
      EXPECT_EQ(cells[c].real, one.real) << c;
    }
  }
  return out;
}

// Cells of every kind, another program's among them, read alike whether the row stands or is handed to the
// walk inside the step.
TEST(Database, AWalkInTheStepReadsEachCellAsTheRowStandingDoes) {
  TempDir dir;
  auto db = open_new(dir);
  ASSERT_TRUE(
      db.execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v);"
                 "INSERT INTO t VALUES (1, -7), (2, 2.5), (3, 9e999), (4, 'caf\xC3\xA9'), "
                 "(5, CAST(x'41ff' AS TEXT)), (6, x'00ff'), (7, NULL), (8, '')"));
  std::vector<std::string> standing;
  ASSERT_TRUE(db.each_row_view("SELECT k, v FROM t WHERE k BETWEEN ? AND ? ORDER BY k",
                               {std::int64_t{2}, std::int64_t{8}}, [&](const RowView& row) -> Result<void> {
                                 standing.push_back(readings_of(row));
                                 return {};
                               }));
  std::vector<std::string> in_step;
  const std::string sql = std::string("SELECT 1 FROM t WHERE k BETWEEN ? AND ? AND ") +
                          Database::row_visit_function + "(k, v) ORDER BY k";
  ASSERT_TRUE(
      db.each_row_in_step(sql, std::vector<Value>{std::int64_t{2}, std::int64_t{8}}, [&](const RowView& row) {
        in_step.push_back(readings_of(row));
        return Result<void>{};
      }));
  EXPECT_EQ(in_step.size(), 7u);
  EXPECT_EQ(in_step, standing);
}

TEST(Database, AWalkInTheStepEndsOnItsVisitorsFailureAndIsCalledByNothingElse) {
  TempDir dir;
  auto db = open_new(dir);
  const std::string visit = Database::row_visit_function;
  ASSERT_TRUE(
      db.execute("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2), (3);"
                 "CREATE VIEW seen AS SELECT x FROM t WHERE " +
                 visit + "(x)"));
  const std::string sql = "SELECT 1 FROM t WHERE " + visit + "(x)";
  int visited = 0;
  const auto count = [&](const RowView&) -> Result<void> {
    ++visited;
    return {};
  };
  auto failed = db.each_row_in_step(sql, {}, [&](const RowView&) -> Result<void> {
    if (++visited == 2) return std::unexpected(StoreError{"enough", std::nullopt});
    return {};
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "enough");
  EXPECT_EQ(visited, 2);
  // The statement kept prepared runs again from its first row.
  visited = 0;
  ASSERT_TRUE(db.each_row_in_step(sql, {}, count));
  EXPECT_EQ(visited, 3);

  // Outside a walk the function answers an error; a base's view cannot call it; a statement that answers
  // its rows instead of handing them is refused.
  visited = 0;
  EXPECT_FALSE(db.first(sql));
  EXPECT_FALSE(db.each_row_in_step("SELECT 1 FROM seen", {}, count));
  auto answered = db.each_row_in_step("SELECT " + visit + "(x) FROM t", {}, count);
  ASSERT_FALSE(answered);
  EXPECT_FALSE(answered.error().code);
  EXPECT_EQ(visited, 1);
  EXPECT_EQ(as_integer(first_row(db, "SELECT count(*) FROM t")[0]), 3);
}

// The rows are visited as the scan meets them, so an order that only a sort would give is refused.
TEST(Database, AWalkInTheStepIsRefusedWhereItsOrderNeedsASort) {
  TempDir dir;
  auto db = open_new(dir);
  ASSERT_TRUE(db.execute(
      "CREATE TABLE t (k INTEGER PRIMARY KEY, x); INSERT INTO t VALUES (1, 30), (2, 10), (3, 20)"));
  const std::string visit = Database::row_visit_function;
  std::vector<std::int64_t> seen;
  const auto keep = [&](const RowView& row) -> Result<void> {
    seen.push_back(*row.integer(0));
    return {};
  };
  ASSERT_TRUE(db.each_row_in_step("SELECT 1 FROM t WHERE k BETWEEN 1 AND 3 AND " + visit + "(k) ORDER BY k",
                                  {}, keep));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
  seen.clear();
  auto sorted = db.each_row_in_step("SELECT 1 FROM t WHERE " + visit + "(x) ORDER BY x", {}, keep);
  ASSERT_FALSE(sorted);
  EXPECT_EQ(sorted.error().message, "a walk in the step met its rows out of their order");
}

// A visit may walk in the step again on its connection; the outer walk then takes its own rows again.
TEST(Database, WalksInTheStepRunInsideOneAnother) {
  TempDir dir;
  auto db = open_new(dir);
  ASSERT_TRUE(db.execute("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2), (3)"));
  const std::string sql =
      std::string("SELECT 1 FROM t WHERE x >= ? AND ") + Database::row_visit_function + "(x)";
  std::vector<std::int64_t> outer;
  std::int64_t inner_sum = 0;
  ASSERT_TRUE(db.each_row_in_step(sql, std::vector<Value>{std::int64_t{1}}, [&](const RowView& row) {
    outer.push_back(*row.integer(0));
    return db.each_row_in_step(sql, std::vector<Value>{*row.integer(0)}, [&](const RowView& r) {
      inner_sum += *r.integer(0);
      return Result<void>{};
    });
  }));
  EXPECT_EQ(outer, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(inner_sum, 6 + 5 + 3);
}

// A visit may end its walk at a row: the walk then succeeds and reads no row after it, its statement runs
// again from its first row, and the end of an inner walk is not taken for the outer's.
TEST(Database, AWalkInTheStepEndsAtTheRowItsVisitEndsItAt) {
  TempDir dir;
  auto db = open_new(dir);
  ASSERT_TRUE(
      db.execute("CREATE TABLE t (k INTEGER PRIMARY KEY); INSERT INTO t VALUES (1), (2), (3), (4), (5)"));
  const std::string visit = Database::row_visit_function;
  const std::string sql = "SELECT 1 FROM t WHERE k >= ? AND " + visit + "(k) ORDER BY k";
  std::vector<std::int64_t> seen;
  const auto until_four = [&](const RowView& row) -> Result<void> {
    seen.push_back(*row.integer(0));
    if (seen.back() == 4) row.end_walk();
    return {};
  };
  ASSERT_TRUE(db.each_row_in_step(sql, std::vector<Value>{std::int64_t{2}}, until_four));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 3, 4}));
  seen.clear();
  ASSERT_TRUE(db.each_row_in_step(sql, std::vector<Value>{std::int64_t{1}}, until_four));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4}));

  // Each outer row's inner walk ends at once; the outer walk reads all its rows.
  std::vector<std::int64_t> outer;
  ASSERT_TRUE(db.each_row_in_step(sql, std::vector<Value>{std::int64_t{3}}, [&](const RowView& row) {
    outer.push_back(*row.integer(0));
    return db.each_row_in_step(sql, std::vector<Value>{std::int64_t{1}}, [](const RowView& r) {
      r.end_walk();
      return Result<void>{};
    });
  }));
  EXPECT_EQ(outer, (std::vector<std::int64_t>{3, 4, 5}));
  // A statement that answers its rows is still refused when the walk inside its visit ended.
  auto answered = db.each_row_in_step("SELECT " + visit + "(k) FROM t", {}, [&](const RowView&) {
    return db.each_row_in_step(sql, std::vector<Value>{std::int64_t{1}}, [](const RowView& r) {
      r.end_walk();
      return Result<void>{};
    });
  });
  ASSERT_FALSE(answered);
  EXPECT_EQ(answered.error().message, "a walk in the step answered a row instead of visiting it");
}

TEST(Database, UserVersion) {
  TempDir dir;
  auto db = open_new(dir);
  EXPECT_EQ(db.user_version(), 0);
  ASSERT_TRUE(db.set_user_version(5));
  EXPECT_EQ(db.user_version(), 5);
}

TEST(Database, InTransaction) {
  TempDir dir;
  auto db = open_new(dir);
  EXPECT_FALSE(db.in_transaction());
  ASSERT_TRUE(db.execute("BEGIN IMMEDIATE"));
  EXPECT_TRUE(db.in_transaction());
  ASSERT_TRUE(db.execute("COMMIT"));
  EXPECT_FALSE(db.in_transaction());
}

TEST(Database, BusyAfterTheWait) {
  TempDir dir;
  auto holder = open_new(dir);
  auto waiter = open_new(dir);
  ASSERT_TRUE(holder.execute("PRAGMA journal_mode = WAL; CREATE TABLE t (x)"));
  EXPECT_EQ(busy_timeout(waiter), 2000);

  ASSERT_TRUE(holder.execute("BEGIN IMMEDIATE"));
  auto start = std::chrono::steady_clock::now();
  auto begun = waiter.execute("BEGIN IMMEDIATE");
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(begun);
  EXPECT_EQ(begun.error().code, 5);
  EXPECT_TRUE(begun.error().is_busy());
  EXPECT_FALSE(begun.error().is_full());
  EXPECT_FALSE(begun.error().message.empty());
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  EXPECT_FALSE(waiter.in_transaction());
  // Readers still read while the writer writes.
  EXPECT_TRUE(waiter.first("SELECT count(*) FROM t"));
  ASSERT_TRUE(holder.execute("COMMIT"));
  EXPECT_TRUE(waiter.execute("BEGIN IMMEDIATE; COMMIT"));

  waiter.wait_longer();
  EXPECT_EQ(busy_timeout(waiter), 30000);
}

TEST(Database, FullDisk) {
  TempDir dir;
  auto db = open_new(dir);
  // A base capped at the pages it has is as full as a full disk.
  ASSERT_TRUE(db.execute("CREATE TABLE t (x); PRAGMA max_page_count = 2"));
  auto written = db.run("INSERT INTO t VALUES (zeroblob(100000))");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, 13);
  EXPECT_TRUE(written.error().is_full());
  EXPECT_FALSE(written.error().is_busy());
}

// Extended codes count by their primary code; the store's own refusals have none.
TEST(StoreError, BusyAndFullByThePrimaryCode) {
  struct Case {
    std::optional<std::int32_t> code;
    bool busy;
    bool full;
  };
  for (const Case& c :
       {Case{5, true, false}, Case{261, true, false}, Case{517, true, false}, Case{13, false, true},
        Case{6, false, false}, Case{1, false, false}, Case{std::nullopt, false, false}}) {
    SCOPED_TRACE(c.code.value_or(-1));
    const StoreError error{"what SQLite said", c.code};
    EXPECT_EQ(error.is_busy(), c.busy);
    EXPECT_EQ(error.is_full(), c.full);
  }
  const StoreError refused = StoreError::refusal("no");
  EXPECT_EQ(refused.message, "no");
  EXPECT_FALSE(refused.code);
}

}  // namespace
}  // namespace quillex::store::sqlite
