/*
 * Exercises a collection base as one SQLite connection among several on the same file: what it
 * answers when opened, closed, finished or held off by another. Rivals are plain Database handles
 * on the same path that take a real lock or read snapshot, so the kinds of problem come from
 * SQLite itself. The first test pins how store error codes become those kinds, and the later ones
 * judge failures by kind. The last test drives one object from many threads, then closes it and
 * checks the file through a fresh connection.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "base/base_fixture.hpp"
#include "store/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace quillex::base::testing {
namespace {

using Kind = BaseProblem::Kind;
using store::sqlite::Database;
using store::sqlite::StoreError;

// The id is pasted into the JSON unescaped, so it must hold no quote or backslash. The marks
// inside the line are the same two that the tests pass to `write`.
std::string card(std::string_view id) {
  return R"({"cards":{")" + std::string(id) + R"(":{"familyId":"F","updatedAt":")" + std::string(fixture_at) +
         R"(","updatedBy":")" + std::string(fixture_by) + R"("}}})";
}

// An extended SQLite code keeps its primary code in the low byte: 261 = 256 + 5 and 517 = 2 * 256
// + 5 both reduce to 5, Busy. Likewise 1034 = 4 * 256 + 10 and 266 = 256 + 10 reduce to 10, the
// I/O error.
TEST(BaseProblemOfStore, ByThePrimaryCodeInTheLowEightBits) {
  struct Case {
    // An error without a code is Refused, as is a code with no kind of its own.
    std::optional<std::int32_t> code;
    Kind kind;
    // Matters for I/O errors alone among these cases: 1034 is MaybeWritten at a commit and Refused
    // elsewhere, while 13 and 5 keep their kinds either way.
    bool at_commit = false;
  };
  // 261 and 517 are busy recovery and busy snapshot; 6 is a locked table, 14 a file that cannot open; 1034
  // a flush that failed, which may have written a commit whole, and 266 a read that failed.
  for (const Case& c : {Case{5, Kind::Busy}, Case{261, Kind::Busy}, Case{517, Kind::Busy},
                        Case{13, Kind::Full}, Case{6, Kind::Refused}, Case{14, Kind::Refused},
                        Case{1, Kind::Refused}, Case{std::nullopt, Kind::Refused},
                        Case{1034, Kind::MaybeWritten, true}, Case{266, Kind::MaybeWritten, true},
                        Case{1034, Kind::Refused}, Case{13, Kind::Full, true}, Case{5, Kind::Busy, true}}) {
    // The whole problem is compared, so the store's message must come through unchanged as well.
    const BaseProblem problem = BaseProblem::from_store_error(StoreError{"the message", c.code, c.at_commit});
    EXPECT_EQ(problem, (BaseProblem{c.kind, "the message"})) << c.code.value_or(-1) << " " << c.at_commit;
  }
  EXPECT_EQ(BaseProblem::closed().display(), "the base is closed");
}

// A collection cut to nothing by a failed copy reads as damaged, as a file of other bytes does, never as a
// new empty collection; and it is left as it was.
TEST(BaseOpening, ReadsAnEmptyFileWhereABaseMustBeAsDamaged) {
  quillex::testing::TempDir dir;
  const auto empty = dir / "empty.base";
  const auto other = dir / "other.base";
  { std::ofstream touch(empty); }
  { std::ofstream(other) << std::string(4096, 'x'); }
  // The file of other bytes gives the reference answer. The two paths differ, so equal problems
  // also mean that neither problem carries its path.
  auto damaged = CollectionBase::open_existing(other.string(), false);
  ASSERT_FALSE(damaged);
  auto cut = CollectionBase::open_existing(empty.string(), false);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), damaged.error());
  // Must be checked before the call to `open` below, which is allowed to turn the empty file into
  // a base.
  EXPECT_EQ(std::filesystem::file_size(empty), 0U);
  EXPECT_TRUE(CollectionBase::open(empty.string(), false)) << "the opener that makes a base still may";
}

TEST_F(BaseTest, OpeningMakesANewBaseOfTheCurrentVersion) {
  EXPECT_TRUE(std::filesystem::exists(path()));
  auto db = Database::open(path());
  ASSERT_TRUE(db);
  // A version that cannot be read becomes 0 and so fails here too.
  EXPECT_EQ(db->user_version().value_or(0), 5);
  // Tables without lines are still listed, with a count of 0.
  EXPECT_EQ(ok(base().line_counts()), (std::map<std::string, std::int64_t>{
                                          {"cards", 0}, {"items", 0}, {"listMembers", 0}, {"values", 0}}));

  // Opening makes the file but not the folder above it.
  auto nowhere = CollectionBase::open((dir_ / "no folder" / "b.quillex").string(), false);
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error().kind, Kind::Refused);
}

TEST_F(BaseTest, ClosedAnswersClosedButRefusesBadArgumentsFirst) {
  // Closing twice is allowed, and the path can still be asked for afterwards.
  base().close();
  base().close();
  EXPECT_EQ(base().path(), path());
  EXPECT_EQ(problem(base().card_count()), BaseProblem::closed());
  EXPECT_EQ(problem(base().card_count()).display(), "the base is closed");
  EXPECT_EQ(problem(base().write(card("c"), fixture_at, fixture_by)), BaseProblem::closed());

  // Arguments are checked before the closed state, so a text that does not parse gets the same
  // refusal whether the base is open or closed.
  EXPECT_EQ(problem(base().write("{", fixture_at, fixture_by)), BaseProblem::refused(kNotAChange));
  EXPECT_EQ(problem(base().table_lines("values")),
            BaseProblem::refused("values: kept in columns of its own, read by line or all_lines"));
  EXPECT_EQ(problem(base().layout("F", "Wide")), BaseProblem::refused("Wide: no kind of layout"));
  EXPECT_EQ(problem(base().edit_cards("{", {}, fixture_at, fixture_by)).kind, Kind::Refused);
}

// A base whose file is about to be moved alone: `finish` writes the WAL into the file, or says it could not
// while another connection reads, the WAL then kept; closed either way.
TEST_F(BaseTest, FinishWritesTheWalIntoTheFileOrAnswersBusyWhileAReaderStays) {
  // Puts a commit into the WAL, so that `finish` has something to move.
  ok(base().write(card("c1"), fixture_at, fixture_by));
  {
    // A plain BEGIN is deferred and takes no snapshot; the SELECT starts the read that keeps the
    // WAL from being emptied.
    auto reader = Database::open(path());
    ASSERT_TRUE(reader && reader->execute("BEGIN") && reader->first("SELECT count(*) FROM sqlite_master"));
    EXPECT_EQ(problem(base().finish()).kind, Kind::Busy);
    EXPECT_EQ(problem(base().card_count()), BaseProblem::closed());
    // Looked at while the reader is still open: when the last connection to a file closes, SQLite
    // normally writes the WAL back and deletes it.
    EXPECT_GT(std::filesystem::file_size(path() + "-wal"), 0U);
  }
  // The reader has gone, but the answer is closed and not a second attempt: the Busy `finish` had
  // already closed the base.
  EXPECT_EQ(problem(base().finish()), BaseProblem::closed());

  auto again = CollectionBase::open(path(), false);
  ASSERT_TRUE(again);
  ok((*again)->write(card("c2"), fixture_at, fixture_by));
  // Another connection stays between its reads, so that no closing writes the WAL in its place.
  auto idle = Database::open(path());
  // SQLite opens the file lazily, so a first read is what makes this connection take part. Outside
  // a transaction it holds no snapshot once the read ends, and `finish` can succeed.
  ASSERT_TRUE(idle && idle->first("SELECT count(*) FROM sqlite_master"));
  ok((*again)->finish());
  // Only the main file is copied, without its WAL, so a count of 2 proves that both c1 and c2 had
  // reached it.
  const auto alone = dir_ / "alone.quillex";
  std::filesystem::copy_file(path(), alone);
  auto moved = CollectionBase::open_existing(alone.string(), false);
  ASSERT_TRUE(moved);
  EXPECT_EQ(ok((*moved)->card_count()), 2);
}

TEST_F(BaseTest, AWriteThatAnotherConnectionHoldsOffFailsBusyAndWritesNothing) {
  auto other = Database::open(path());
  ASSERT_TRUE(other);
  // IMMEDIATE takes the write lock at once, with nothing written.
  ASSERT_TRUE(other->execute("BEGIN IMMEDIATE"));
  const BaseProblem busy = problem(base().write(card("c"), fixture_at, fixture_by));
  EXPECT_EQ(busy.kind, Kind::Busy) << busy.display();
  EXPECT_FALSE(busy.text.empty());
  // Reads of a base in WAL mode go on meanwhile.
  EXPECT_EQ(ok(base().card_count()), 0);
  ASSERT_TRUE(other->execute("ROLLBACK"));

  // Still 0 once the lock is gone: the failed write was not queued for later. The same write then
  // succeeds, so the failure left no transaction open on the base.
  EXPECT_EQ(ok(base().card_count()), 0);
  ok(base().write(card("c"), fixture_at, fixture_by));
  EXPECT_EQ(ok(base().card_count()), 1);
}

TEST_F(BaseTest, APatientBaseWaitsLongerThanTheImpatientWait) {
  auto patient = CollectionBase::open(path(), true);
  ASSERT_TRUE(patient);
  auto other = Database::open(path());
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->execute("BEGIN IMMEDIATE"));
  // The lock is taken before this thread starts, so the write below cannot slip in ahead of it.
  // The 2500 ms must lie above the impatient wait and below the patient one.
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(other->execute("COMMIT"));
  });
  auto written = (*patient)->write(card("c"), fixture_at, fixture_by);
  // Joined before the checks: the thread uses `other` by reference, and destroying a thread that
  // is still joinable ends the process.
  holder.join();
  EXPECT_TRUE(written) << written.error().display();
  EXPECT_EQ(ok(base().card_count()), 1);
}

// Eight threads share one object; every call is serialised by its lock.
TEST_F(BaseTest, OneObjectDrivenFromEightThreads) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  // Threads only count their failed rounds; the assertion is made once, after all have joined.
  std::atomic<int> problems = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
        const std::vector<std::string> cards{id};
        // Each step runs only if those before it succeeded, so a failed round counts once, however
        // early it broke.
        bool fine = static_cast<bool>(base().write(card(id), fixture_at, fixture_by));
        fine = fine && base().write_patched(R"({"tombstones":{}})", R"({"cards":{")" + id + R"(":{"n":1}}})",
                                            fixture_at, fixture_by);
        // Other threads add cards meanwhile, so only a lower bound holds here; the exact 8 * 25 =
        // 200 is known after the join.
        fine = fine && base().card_count().value_or(-1) > 0;
        fine = fine && base().families_of(cards).value_or(std::vector<std::string>{}) ==
                           std::vector<std::string>{"F"};
        fine = fine && base().line("cards", id).value_or(std::nullopt).has_value();
        // Only builds the text of an erasure and writes nothing, which is why all the cards are
        // still there at the end.
        fine = fine && base().erasure_of_cards(cards, fixture_at, fixture_by);
        if (i % 5 == 0) fine = fine && base().all_lines();
        if (!fine) ++problems;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(problems, 0);
  EXPECT_EQ(ok(base().card_count()), kThreads * kRounds);
  // The last card of the last thread carries the patched `n`, so the patch was merged into the
  // line written just before it.
  EXPECT_TRUE(line("cards", "t7-24")->find(R"("n":1)") != std::string::npos);

  base().close();
  auto db = Database::open(path());
  ASSERT_TRUE(db);
  auto check = db->first("PRAGMA integrity_check");
  // Two checks: that the query ran, and that it gave a row.
  ASSERT_TRUE(check && *check);
  EXPECT_EQ(*store::sqlite::as_text((**check)[0]), "ok");
}

}  // namespace
}  // namespace quillex::base::testing
