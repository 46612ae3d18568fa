#include "import/sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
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
  void run(const char* sql) const {
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
};

std::int64_t count(const Database& base, const std::string& table) {
  auto rows = base.rows("SELECT count(*) FROM " + table);
  return rows ? std::get<std::int64_t>(rows->at(0).at(0)) : -1;
}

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
  owner.run("BEGIN IMMEDIATE; INSERT INTO ZBOOK VALUES (3, 'Uncommitted', NULL);");
  const std::string before = file_bytes(theirs);

  ASSERT_TRUE(snapshot(theirs, dir / "copy.sqlite"));
  auto base = Database::open(dir / "copy.sqlite", true);
  ASSERT_TRUE(base) << base.error().text();
  EXPECT_EQ(count(*base, "ZBOOK"), 2);
  EXPECT_EQ(base->columns("ZBOOK")->members(), (std::vector<std::string>{"z_pk", "ztitle", "zcover"}));
  EXPECT_TRUE(base->columns("ZMISSING")->empty());
  auto cover = base->rows("SELECT ZCover, ZTitle FROM ZBOOK WHERE Z_PK = ?", {std::int64_t{1}});
  EXPECT_EQ(cover->at(0), (std::vector<SqlValue>{std::monostate{}, std::string("Dune")}));
  EXPECT_EQ(base->execute("DELETE FROM ZBOOK").error().text().rfind("SQLite: ", 0), 0u);

  EXPECT_EQ(file_bytes(theirs), before);
  owner.run("COMMIT");
}

INSTANTIATE_TEST_SUITE_P(Journals, ForeignBase,
                         ::testing::Values("PRAGMA journal_mode = DELETE", "PRAGMA journal_mode = WAL"));

TEST(Snapshot, WaitsForAWriterThatLetsGo) {
  TempDir dir;
  const auto theirs = dir / "theirs.sqlite";
  Owner owner(theirs);
  owner.run("CREATE TABLE t (x); INSERT INTO t VALUES (1);");
  owner.run("BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);");
  std::thread letting_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    owner.run("COMMIT");
  });
  const auto made = snapshot(theirs, dir / "copy.sqlite");
  letting_go.join();
  ASSERT_TRUE(made);
  EXPECT_EQ(count(*Database::open(dir / "copy.sqlite", true), "t"), 2);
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
  EXPECT_EQ((SnapshotProblem{SnapshotProblem::Kind::Busy, {}}.problem().text()), "in use by its app");
  EXPECT_EQ(Database::open(dir / "no" / "base.sqlite", true).error().text().rfind("SQLite: ", 0), 0u);
}

TEST(Snapshot, TextsEndAtTheirFirstNul) {
  TempDir dir;
  auto base = Database::open(dir / "mine.sqlite", false);
  ASSERT_TRUE(base);
  auto rows = base->rows("SELECT CAST(x'6162006364' AS TEXT), x'00', 1.5, NULL, CAST(x'61ff' AS TEXT)");
  ASSERT_TRUE(rows);
  const std::vector<SqlValue> expected{std::string("ab"), std::monostate{}, 1.5, std::monostate{},
                                       std::string("a\uFFFD")};
  EXPECT_EQ(rows->at(0), expected);
}

}  // namespace
}  // namespace quillex::import::sqlite
