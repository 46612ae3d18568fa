/*
 * Checks that unsaved edits outlive the program: drafts are kept as rows in an SQLite file of
 * their own, and `recover` later writes them into the collection bases. A row is known by
 * collection and key; `recover` asks a DraftBases for the path of each collection and drops the
 * rows it has written. The tests read both files through separate connections, so they see what
 * was committed and not what an object remembers. The last two work on a table without the patch
 * column and on a process killed right after keeping a draft.
 */
#include "base/drafts.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/base_fixture.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/lines.hpp"
#include "store/collection_store.hpp"
#include "support/temp_dir.hpp"

namespace quillex::base::drafts {
namespace {

using store::sqlite::Database;

// Collection ids to base paths, remembering which collections were asked for, in order.
class Bases : public boundary::DraftBases {
 public:
  std::map<std::string, std::string> paths;
  std::vector<std::string> asked;

  // Asked ids are recorded before the lookup, so unknown collections show up in `asked` too. No
  // path means that the collection itself is gone, which is not the same as a path whose file is
  // missing: the first loses its drafts, the second keeps them.
  std::optional<std::string> base(std::string_view collection) override {
    asked.emplace_back(collection);
    auto found = paths.find(std::string(collection));
    if (found == paths.end()) return std::nullopt;
    return found->second;
  }
};

// A change of one list line named `name`, marked `at` by "d".
std::string list_change(std::string_view name, std::string_view at) {
  // Every such change sets the same line `l`, so the name left in the base tells which draft was
  // written last. Both arguments are pasted in unescaped.
  return std::string(R"({"lists":{"l":{"name":")") + std::string(name) + R"(","updatedAt":")" +
         std::string(at) + R"(","updatedBy":"d"}},"tombstones":{}})";
}

// Each test gets a fresh folder with an empty draft base and one real collection base, known as
// "c".
class Drafts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = FieldDrafts::open(drafts_path());
    ASSERT_TRUE(opened) << opened.error().display();
    // The handle stays open through the test while the helpers below open their own on the same
    // files.
    drafts_ = *opened;
    // An existing collection base.
    ASSERT_TRUE(store::CollectionStore::open(base_path(), false));
    // The base file is made beforehand because `recover` does not create one.
    bases_.paths["c"] = base_path();
  }

  std::string drafts_path() const { return (dir_ / "drafts.sqlite").string(); }
  std::string base_path() const { return (dir_ / "c.quillex").string(); }

  // The rows of the draft base as "collection key at patch|NULL".
  std::vector<std::string> rows() {
    // Reads the file behind the object's back; the ORDER BY lets tests compare the whole vector.
    auto db = Database::open_existing(drafts_path());
    std::vector<std::string> out;
    EXPECT_TRUE(db->each_row("SELECT collection, key, at, patch FROM draft ORDER BY collection, key", {},
                             [&](store::sqlite::Row& row) -> store::sqlite::Result<void> {
                               // An SQL NULL comes back as a null pointer; it stands for a draft
                               // kept without a patch.
                               const std::string* patch = store::sqlite::as_text(row[3]);
                               out.push_back(
                                   *store::sqlite::as_text(row[0]) + " " + *store::sqlite::as_text(row[1]) +
                                   " " + *store::sqlite::as_text(row[2]) + " " + (patch ? *patch : "NULL"));
                               // An empty result tells `each_row` to go on to the next row.
                               return {};
                             }));
    return out;
  }

  // A failed read and a missing line both give nullopt. The line comes back as canonical text, so
  // it can be compared whole as a string.
  std::optional<std::string> stored_line(std::string_view table, std::string_view id) {
    auto store = store::CollectionStore::open(base_path(), false);
    auto line = store->line(table, id);
    if (!line || !*line) return std::nullopt;
    return json::canonical(**line);
  }

  quillex::testing::TempDir dir_;
  std::shared_ptr<FieldDrafts> drafts_;
  Bases bases_;
};

TEST_F(Drafts, KeepReplacesForgetRemovesAndRefusalsWriteNothing) {
  // Kept with a patch first and then without one under the same key: the single row left has the
  // later instant and a NULL patch, so the old patch does not linger beside the new change.
  ASSERT_TRUE(drafts_->keep_patched(list_change("a", "2026-01-01T00:00:00.000Z"),
                                    R"({"lists":{"l":{"x":1}}})", "2026-01-01T00:00:00.000Z", "c", "k"));
  ASSERT_TRUE(
      drafts_->keep(list_change("b", "2026-01-01T00:00:01.000Z"), "2026-01-01T00:00:01.000Z", "c", "k"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"c k 2026-01-01T00:00:01.000Z NULL"}));

  // In turn: no text at all, an array instead of an object, a table that is an array, and a
  // tombstone that is a number.
  for (std::string bad : {"", "[]", R"({"lists":[]})", R"({"tombstones":{"x":1}})"}) {
    auto refused = drafts_->keep(bad, "t", "c", "k2");
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().kind, BaseProblem::Kind::Refused);
    EXPECT_EQ(refused.error().display(), base::testing::kNotAChange);
  }
  // The change is sound here and only the patch is bad; the refusal names the patch.
  auto bad_patch = drafts_->keep_patched(list_change("a", "t"), R"({"lists":[]})", "t", "c", "k2");
  ASSERT_FALSE(bad_patch);
  EXPECT_EQ(bad_patch.error().display(), base::testing::kNotAPatch);
  // Still only the row of `k`: none of the refused calls left a `k2`.
  EXPECT_EQ(rows().size(), 1u);

  ASSERT_TRUE(drafts_->forget("c", "k"));
  // Forgetting a key that was never kept is a success, so callers need not check first.
  ASSERT_TRUE(drafts_->forget("c", "never kept"));
  EXPECT_TRUE(rows().empty());
}

TEST_F(Drafts, RecoverWritesOldestFirstThenByKey) {
  // Three collections on one base, so that the order in which their bases are asked shows the order of
  // writing. Written in that order, the last draft's text stays.
  bases_.paths = {{"ca", base_path()}, {"cb", base_path()}, {"cc", base_path()}};
  // Kept in the order ca, cb, cc but expected as cc, ca, cb: cc is a millisecond older, and the
  // other two share an instant, so their keys a and b decide. Insertion order would give another
  // answer.
  ASSERT_TRUE(
      drafts_->keep(list_change("a", "2026-01-01T00:00:01.000Z"), "2026-01-01T00:00:01.000Z", "ca", "a"));
  ASSERT_TRUE(
      drafts_->keep(list_change("b", "2026-01-01T00:00:01.000Z"), "2026-01-01T00:00:01.000Z", "cb", "b"));
  ASSERT_TRUE(
      drafts_->keep(list_change("c", "2026-01-01T00:00:00.999Z"), "2026-01-01T00:00:00.999Z", "cc", "c"));

  auto written = drafts_->recover("d", bases_);
  ASSERT_TRUE(written) << written.error().display();
  EXPECT_EQ(*written, 3u);
  EXPECT_EQ(bases_.asked, (std::vector<std::string>{"cc", "ca", "cb"}));
  auto line = stored_line("lists", "l");
  ASSERT_TRUE(line);
  // The draft of cb came last, so its name overwrote the other two.
  EXPECT_NE(line->find(R"("name":"b")"), std::string::npos) << *line;
  EXPECT_TRUE(rows().empty());

  bases_.asked.clear();
  // Written drafts are gone, so a second recovery writes none and does not even ask for a base.
  EXPECT_EQ(drafts_->recover("d", bases_), 0u);
  EXPECT_TRUE(bases_.asked.empty());
}

TEST_F(Drafts, WhatCannotBeWrittenStaysAndAGoneCollectionTakesItsDrafts) {
  // A path is known for this collection but no file is there, as when a folder is away for a
  // while; its draft must wait.
  const std::string missing = (dir_ / "deleted.quillex").string();
  bases_.paths["moved"] = missing;
  // This collection has no path at all, so its draft is dropped without being written or counted.
  ASSERT_TRUE(
      drafts_->keep(list_change("x", "2026-01-01T00:00:00.000Z"), "2026-01-01T00:00:00.000Z", "gone", "k"));
  ASSERT_TRUE(
      drafts_->keep(list_change("y", "2026-01-01T00:00:01.000Z"), "2026-01-01T00:00:01.000Z", "moved", "k"));
  // The only draft that can be written is also the newest, so it is reached after the others and
  // shows that they do not stop the recovery.
  ASSERT_TRUE(
      drafts_->keep(list_change("z", "2026-01-01T00:00:02.000Z"), "2026-01-01T00:00:02.000Z", "c", "k"));
  // A row whose change no longer reads, written behind the object's back.
  {
    auto db = Database::open_existing(drafts_path());
    // Inserted directly because `keep` would refuse this text. As text '2025' sorts before
    // '2026-...', so the unreadable row is met first.
    ASSERT_TRUE(db->run("INSERT INTO draft (collection, key, change, at) VALUES ('c', 'old', '{', '2025')"));
  }

  auto written = drafts_->recover("d", bases_);
  ASSERT_TRUE(written) << written.error().display();
  // Counts drafts written, not rows removed: the dropped one of "gone" is not in it.
  EXPECT_EQ(*written, 1u);
  EXPECT_EQ(rows(), (std::vector<std::string>{"c old 2025 NULL", "moved k 2026-01-01T00:00:01.000Z NULL"}));
  // The base of a collection whose file has gone is not made anew.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_NE(stored_line("lists", "l")->find(R"("name":"z")"), std::string::npos);
}

TEST_F(Drafts, APatchedDraftKeepsWhatTheBaseGainedMeanwhile) {
  {
    // The block closes this store before the recovery opens the same file.
    auto store = store::CollectionStore::open(base_path(), false);
    ASSERT_TRUE(store->write(
        *quillex::model::lines::LineState::from_owned(*json::decode(
            R"({"lists":{"l":{"name":"n","rank":1,"note":"kept","updatedAt":"2026-01-01T00:00:00.000Z","updatedBy":"o"}}})")),
        "2026-01-01T00:00:00.000Z", "o"));
  }
  // The change is empty and the patch holds the whole edit: set `rank` to 2 and remove `note`,
  // which a null stands for.
  ASSERT_TRUE(drafts_->keep_patched(R"({"tombstones":{}})", R"({"lists":{"l":{"rank":2,"note":null}}})",
                                    "2026-01-02T00:00:00.000Z", "c", "k"));
  ASSERT_EQ(drafts_->recover("d", bases_), 1u);
  // `name` comes from the base, untouched by the patch. The line is marked with the instant the
  // draft was kept and with the "d" given to `recover`.
  EXPECT_EQ(stored_line("lists", "l"),
            R"({"name":"n","rank":2,"updatedAt":"2026-01-02T00:00:00.000Z","updatedBy":"d"})");
}

TEST(DraftsFile, AnOlderFileGainsThePatchColumn) {
  quillex::testing::TempDir dir;
  const std::string path = (dir / "drafts.sqlite").string();
  const std::string base = (dir / "c.quillex").string();
  ASSERT_TRUE(store::CollectionStore::open(base, false));
  {
    auto db = Database::open(path);
    // This table has four columns and the INSERT names none, so it has to run before FieldDrafts
    // opens the file and adds the fifth.
    ASSERT_TRUE(
        db->execute("CREATE TABLE draft (collection TEXT NOT NULL, key TEXT NOT NULL, change TEXT NOT NULL, "
                    "at TEXT NOT NULL,"
                    " PRIMARY KEY (collection, key)) WITHOUT ROWID;"
                    "INSERT INTO draft VALUES ('c', 'k', '{\"lists\":{\"l\":{\"name\":\"n\"}}}', "
                    "'2026-01-01T00:00:00.000Z')"));
  }
  auto drafts = FieldDrafts::open(path);
  ASSERT_TRUE(drafts) << drafts.error().display();
  Bases bases;
  bases.paths["c"] = base;
  // The row from before the column was added is still recovered, its change having neither marks
  // nor tombstones.
  EXPECT_EQ((*drafts)->recover("d", bases), 1u);
}

TEST(DraftsFile, DraftsSurviveAKilledProcess) {
  quillex::testing::TempDir dir;
  const std::string path = (dir / "drafts.sqlite").string();
  const std::string base = (dir / "c.quillex").string();
  ASSERT_TRUE(store::CollectionStore::open(base, false));
  // No draft connection is open at this point: an SQLite connection must not be carried across a
  // fork, so parent and child each open their own.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto drafts = FieldDrafts::open(path);
    // SIGKILL cannot be caught and runs no destructors, so whatever survives had been committed by
    // the time `keep` returned.
    if (drafts && (*drafts)->keep(list_change("typed", "2026-01-01T00:00:00.000Z"),
                                  "2026-01-01T00:00:00.000Z", "c", "k"))
      raise(SIGKILL);
    // Reached only if opening or keeping failed. `_exit` skips the cleanup that would remove the
    // folder the parent still uses.
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Tells the intended kill from the child's exit with 1, which would mean that no draft was kept.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  auto drafts = FieldDrafts::open(path);
  ASSERT_TRUE(drafts);
  Bases bases;
  bases.paths["c"] = base;
  EXPECT_EQ((*drafts)->recover("d", bases), 1u);
  EXPECT_EQ((*drafts)->recover("d", bases), 0u);
}

}  // namespace
}  // namespace quillex::base::drafts
