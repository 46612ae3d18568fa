/*
 * Runs work through in_one_transaction on a real base file and checks both outcomes: a commit that
 * a second connection to the same path can see, and a failure that leaves rows and numbers as they
 * were. A begin that fails must not run the work or end a transaction already open. The last test
 * maps SQLite result codes, carried in a StoreError, to the kinds of BaseProblem.
 */
#include <gtest/gtest.h>

#include "base/problem.hpp"
#include "store/collection_store.hpp"
#include "store/store_fixture.hpp"
#include "support/temp_dir.hpp"

namespace quillex::store {
namespace {

using quillex::testing::TempDir;
using sqlite::Result;
using sqlite::StoreError;
using testing::open_store;

std::int64_t lines(CollectionStore& store) {
  auto row = store.db().first("SELECT count(*) FROM line");
  EXPECT_TRUE(row && *row);
  return sqlite::as_integer((**row)[0]).value_or(-1);
}

// The row goes in by plain SQL, not through put_line, so these tests depend on the transaction
// alone. Only the id varies.
Result<void> add_line(CollectionStore& store, const std::string& id) {
  return store.db().run("INSERT INTO line (tbl, id, body, at, by) VALUES ('cards', ?, '{}', 'a', 'b')", {id});
}

TEST(InOneTransaction, CommitsTheWorkAndGivesItsResult) {
  TempDir dir;
  auto path = (dir / "b.quillex").string();
  auto store = open_store(path);
  // Both connections are open before the work runs, so the one line counted through `other` can
  // only come from a commit that reached the file.
  auto other = open_store(path);
  auto answer = store.in_one_transaction([](CollectionStore& s) -> Result<std::int64_t> {
    // GoogleTest's ASSERT macros need a void function, so a failed check in here is handed out as
    // the work's error.
    if (!s.db().in_transaction()) return std::unexpected(StoreError{"not in a transaction", std::nullopt});
    if (auto added = add_line(s, "c1"); !added) return std::unexpected(added.error());
    return s.number("u1");
  });
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_FALSE(store.db().in_transaction());
  EXPECT_EQ(lines(other), 1);
  EXPECT_EQ(store.known_number("u1"), *answer);
}

// A rolled-back change takes back the numbers it gave; the maps must not keep them.
TEST(InOneTransaction, AFailedWorkLeavesTheBaseAndReloadsTheNumbers) {
  TempDir dir;
  auto path = (dir / "b.quillex").string();
  auto store = open_store(path);
  auto other = open_store(path);
  // Committed first, so that the reload after the failure has a number to find again: it must lose
  // "gone" and still know "kept".
  ASSERT_TRUE(store.in_one_transaction([](CollectionStore& s) { return s.number("kept"); }));

  std::int64_t taken_back = 0;
  auto failed = store.in_one_transaction([&](CollectionStore& s) -> Result<void> {
    if (auto added = add_line(s, "c1"); !added) return added;
    auto n = s.number("gone");
    if (!n) return std::unexpected(n.error());
    taken_back = *n;
    return std::unexpected(StoreError{"the work failed", std::nullopt});
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "the work failed");
  EXPECT_FALSE(store.db().in_transaction());
  EXPECT_EQ(lines(store), 0);
  EXPECT_FALSE(store.known_number("gone"));
  EXPECT_FALSE(store.uuid(taken_back));
  EXPECT_TRUE(store.known_number("kept"));

  // Another connection is given the same number for another text; this one reads it right.
  ASSERT_TRUE(other.read_numbers());
  auto reused = other.in_one_transaction([](CollectionStore& s) { return s.number("other"); });
  ASSERT_TRUE(reused);
  EXPECT_EQ(*reused, taken_back);
  // The number was given through `other`, so this connection has to read the base again before its
  // maps can know it.
  ASSERT_TRUE(store.read_numbers());
  EXPECT_EQ(store.known_number("other"), taken_back);
  EXPECT_EQ(store.uuid(taken_back), "other");
}

TEST(InOneTransaction, AFailedBeginRunsNothingAndRollsNothingBack) {
  TempDir dir;
  auto path = (dir / "b.quillex").string();
  auto store = open_store(path);
  // SQLite refuses a BEGIN inside an open transaction. A rollback in answer to that refusal would
  // lose "mine", hence the count of 1 below.
  ASSERT_TRUE(store.db().execute("BEGIN"));
  ASSERT_TRUE(add_line(store, "mine"));
  bool ran = false;
  auto nested = store.in_one_transaction([&](CollectionStore&) -> Result<void> {
    ran = true;
    return {};
  });
  ASSERT_FALSE(nested);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(store.db().in_transaction());
  EXPECT_EQ(lines(store), 1);
  ASSERT_TRUE(store.db().execute("COMMIT"));

  // Busy: another connection holds the write lock.
  auto holder = open_store(path);
  // Takes the write lock at once. The work below never runs, so the refusal comes at the begin and
  // not at a first write.
  ASSERT_TRUE(holder.db().execute("BEGIN IMMEDIATE"));
  auto busy = store.in_one_transaction([&](CollectionStore&) -> Result<void> {
    ran = true;
    return {};
  });
  ASSERT_FALSE(busy);
  EXPECT_FALSE(ran);
  EXPECT_EQ(busy.error().code, 5);
  EXPECT_EQ(base::BaseProblem::from_store_error(busy.error()).kind, base::BaseProblem::Kind::Busy);
  ASSERT_TRUE(holder.db().execute("ROLLBACK"));
}

TEST(BaseProblem, FromStoreError) {
  using Kind = base::BaseProblem::Kind;
  struct Case {
    std::optional<std::int32_t> code;
    Kind kind;
  };
  // An extended code holds its primary code in the low byte: 517 is 2 * 256 + 5 and 261 is 256 +
  // 5, both Busy like 5, while 264 is 256 + 8, ReadOnly. 266 leaves 10, which has no kind of its
  // own here and falls to Refused, as does a missing code.
  for (auto [code, kind] :
       {Case{5, Kind::Busy}, Case{517, Kind::Busy}, Case{261, Kind::Busy}, Case{13, Kind::Full},
        Case{1, Kind::Refused}, Case{8, Kind::ReadOnly}, Case{264, Kind::ReadOnly}, Case{14, Kind::Refused},
        Case{266, Kind::Refused}, Case{std::nullopt, Kind::Refused}}) {
    SCOPED_TRACE(code.value_or(-1));
    auto problem = base::BaseProblem::from_store_error(StoreError{"what SQLite said", code});
    EXPECT_EQ(problem.kind, kind);
    EXPECT_EQ(problem.display(), "what SQLite said");
  }
  EXPECT_EQ(base::BaseProblem::closed().display(), "the base is closed");
}

}  // namespace
}  // namespace quillex::store
