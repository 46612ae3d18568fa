/*
 * Takes snapshots of SQLite files that another connection owns and reads them back through the
 * import layer. Owner plays the other program through the plain SQLite API, while snapshot, open,
 * rows, columns and execute are the code under test. Tests usually prepare a base through Owner,
 * snapshot it to copy.sqlite and open that copy read-only. The file's bytes, taken before and
 * compared after, show that the owner's base was not touched.
 */
#include "import/sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <limits>
#include <thread>

#include "import_support.hpp"
#include "support/temp_dir.hpp"

namespace quillex::import::sqlite {
namespace {

using quillex::testing::file_bytes;
using quillex::testing::put_bytes;
using quillex::testing::TempDir;

// Another program's connection to its own base.
struct Owner {
  sqlite3* db = nullptr;
  explicit Owner(const std::filesystem::path& path) { sqlite3_open(path.c_str(), &db); }
  ~Owner() { sqlite3_close(db); }
  // ASSERT_EQ needs a function returning void, and its failure ends this method but not the test
  // that called it.
  void run(const char* sql) const {
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
};

constexpr auto read_only = Database::Opening::read_only;

// The table name is joined into the SQL as it stands, so pass fixed names. A failed query gives
// -1, which no real count can equal.
std::int64_t count(Database& base, const std::string& table) {
  auto found = rows(base, "SELECT count(*) FROM " + table);
  return found ? std::get<std::int64_t>(found->at(0).at(0)) : -1;
}

// The parameter is the journal_mode statement, run before any table exists, so each test covers
// both a rollback journal and a write-ahead log.
class ForeignBase : public ::testing::TestWithParam<const char*> {};

// The other program is in the middle of a write transaction: the snapshot reads what it had committed and
// leaves its file and its transaction alone.
TEST_P(ForeignBase, IsReadFromASnapshotWhileItsOwnerWrites) {
  TempDir dir;
  const auto theirs = dir / "theirs.sqlite";
  Owner owner(theirs);
  owner.run(GetParam());
  owner.run(
      "CREATE TABLE ZBOOK (Z_PK INTEGER PRIMARY KEY, ZTitle TEXT, ZCover BLOB);"
      "INSERT INTO ZBOOK VALUES (1, 'Dune', x'00'), (2, 'Emma', NULL);");
  // BEGIN IMMEDIATE takes the write lock but still lets others read. The third row is not
  // committed, so the copy must count 2.
  owner.run("BEGIN IMMEDIATE; INSERT INTO ZBOOK VALUES (3, 'Uncommitted', NULL);");
  const std::string before = file_bytes(theirs);

  ASSERT_TRUE(snapshot(theirs, dir / "copy.sqlite"));
  auto base = open(dir / "copy.sqlite", read_only);
  ASSERT_TRUE(base) << base.error().text();
  EXPECT_EQ(count(*base, "ZBOOK"), 2);
  EXPECT_EQ(columns(*base, "ZBOOK")->members(), (std::vector<std::string>{"z_pk", "ztitle", "zcover"}));
  EXPECT_TRUE(columns(*base, "ZMISSING")->empty());
  auto cover = rows(*base, "SELECT ZCover, ZTitle FROM ZBOOK WHERE Z_PK = ?", {std::int64_t{1}});
  // The cover was stored as the blob x'00' but is read as std::monostate, just like a NULL; the
  // text beside it is kept.
  EXPECT_EQ(cover->at(0), (std::vector<SqlValue>{std::monostate{}, std::string("Dune")}));
  EXPECT_EQ(execute(*base, "DELETE FROM ZBOOK").error().text().rfind("SQLite: ", 0), 0u);

  EXPECT_EQ(file_bytes(theirs), before);
  // Committing now succeeds only if the snapshot left the owner's transaction open.
  owner.run("COMMIT");
}

// A base its owner closed is taken as it is, byte for byte, and read whole from the copy.
TEST_P(ForeignBase, IsCopiedAsItsOwnerLeftIt) {
  TempDir dir;
  const auto theirs = dir / "theirs.sqlite";
  {
    // The inner scope closes the connection before the bytes are taken. In WAL mode the last close
    // moves the log into the main file, so comparing that one file covers the whole base.
    Owner owner(theirs);
    owner.run(GetParam());
    owner.run(
        "CREATE TABLE ZBOOK (Z_PK INTEGER PRIMARY KEY, ZTitle TEXT); INSERT INTO ZBOOK VALUES (1, 'Dune');");
  }
  const std::string before = file_bytes(theirs);
  ASSERT_TRUE(snapshot(theirs, dir / "copy.sqlite"));
  EXPECT_EQ(file_bytes(dir / "copy.sqlite"), before);
  EXPECT_EQ(file_bytes(theirs), before);
  auto base = open(dir / "copy.sqlite", read_only);
  ASSERT_TRUE(base) << base.error().text();
  EXPECT_EQ(count(*base, "ZBOOK"), 1);
}

INSTANTIATE_TEST_SUITE_P(Journals, ForeignBase,
                         ::testing::Values("PRAGMA journal_mode = DELETE", "PRAGMA journal_mode = WAL"));

TEST(Snapshot, WaitsForAWriterThatLetsGo) {
  TempDir dir;
  const auto theirs = dir / "theirs.sqlite";
  Owner owner(theirs);
  owner.run("CREATE TABLE t (x); INSERT INTO t VALUES (1);");
  // An exclusive lock in the default rollback mode keeps readers out too, so the snapshot has to
  // wait about 300 ms for the commit. The copy then holds both rows.
  owner.run("BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);");
  std::thread letting_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    owner.run("COMMIT");
  });
  const auto made = snapshot(theirs, dir / "copy.sqlite");
  // Join before any ASSERT: a failing one returns from the test, and destroying a thread that is
  // still joinable ends the process.
  letting_go.join();
  ASSERT_TRUE(made);
  auto copy = open(dir / "copy.sqlite", read_only);
  ASSERT_TRUE(copy);
  EXPECT_EQ(count(*copy, "t"), 2);
}

TEST(Snapshot, SaysWhyItCouldNotBeMade) {
  TempDir dir;
  put_bytes(dir / "words.sqlite", std::string(4096, 'w'));
  EXPECT_EQ(snapshot(dir / "words.sqlite", dir / "a.sqlite").error().problem().text(), "damaged structure");
  EXPECT_EQ(snapshot(dir / "missing.sqlite", dir / "b.sqlite").error().kind,
            SnapshotProblem::Kind::Unreadable);
  Owner owner(dir / "real.sqlite");
  owner.run("CREATE TABLE t (x)");
  const auto failed = snapshot(dir / "real.sqlite", dir / "no" / "such" / "c.sqlite");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, SnapshotProblem::Kind::Failed);
  EXPECT_EQ(failed.error().problem().text().rfind("SQLite: ", 0), 0u);
  // The busy problem is built by hand, which checks its text without holding a lock until the
  // snapshot gives up.
  EXPECT_EQ((SnapshotProblem{SnapshotProblem::Kind::Busy, {}}.problem().text()), "in use by its app");
  EXPECT_EQ(open(dir / "no" / "base.sqlite", read_only).error().text().rfind("SQLite: ", 0), 0u);
}

TEST(Snapshot, TextsEndAtTheirFirstNul) {
  TempDir dir;
  auto base = open(dir / "mine.sqlite", Database::Opening::create_when_missing);
  ASSERT_TRUE(base);
  // Another program may have stored an infinity: it is read as stored, where the core's own reads drop it.
  auto found = rows(
      *base, "SELECT CAST(x'6162006364' AS TEXT), x'00', 1.5, NULL, CAST(x'61ff' AS TEXT), 9e999, -9e999");
  ASSERT_TRUE(found);
  const double infinity = std::numeric_limits<double>::infinity();
  // The bytes 61 62 00 63 64 end at the NUL and give "ab", and the invalid byte in 61 ff becomes
  // U+FFFD. The blob x'00' reads as std::monostate like the NULL, and 9e999 overflows to infinity.
  const std::vector<SqlValue> expected{std::string("ab"),      std::monostate{}, 1.5,      std::monostate{},
                                       std::string("a\uFFFD"), infinity,         -infinity};
  EXPECT_EQ(found->at(0), expected);
}

}  // namespace
}  // namespace quillex::import::sqlite
