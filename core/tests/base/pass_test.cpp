/*
 * Follows deletions that are held back because they are too many, from their count by table to
 * their return into the base. `MassDeletion::check` finds them through a second store of the same
 * base, `HeldDeletions` wraps the result, and `put_back` must restore the lines exactly.
 */
#include "base/pass.hpp"

#include <gtest/gtest.h>

#include "base/base_fixture.hpp"
#include "store/mass_deletion.hpp"

namespace quillex::base::testing {
namespace {

using store::mass_deletion::JournalSettings;
using store::mass_deletion::MassDeletion;

TEST(HeldDeletions, CountsByTable) {
  MassDeletion held;
  // "cards/" has no id after its slash and is not counted, so three keys of `cards` give 2.
  // "folders/x", put only in `all_keys`, adds no table.
  for (auto key : {"cards/a", "values/a.f", "cards/", "cards/b", "items/a.f.p/q"})
    held.counted_keys.insert(key);
  held.all_keys = held.counted_keys;
  held.all_keys.insert("folders/x");
  const pass::HeldDeletions deletions(std::move(held));
  EXPECT_EQ(deletions.counts_by_table(),
            (std::map<std::string, std::int64_t>{{"cards", 2}, {"items", 1}, {"values", 1}}));
}

// Half the lists of an attached base deleted here, and a folder deleted again: all held back, then put back.
TEST_F(BaseTest, PuttingBackEveryHeldDeletionCountedOrNot) {
  FixtureBase lines;
  for (int i = 0; i < 100; ++i) lines.line("lists", "l" + std::to_string(i), {{"name", json::Value("L")}});
  seed(lines);
  const std::string old_folder = R"({"deletedAt":"2024-01-01T00:00:00.000Z","deletedBy":"m"})";
  ok(base().write(R"({"tombstones":{"folders/old":)" + old_folder + "}}", fixture_at, fixture_by));
  const std::string sent = ok(base().all_lines());
  {
    auto pass = other();
    ASSERT_TRUE(pass.attach_journal("j", "account"));
    // With `copy` emptied, the base counts as wholly sent, so the deletions that follow are the
    // only unsent changes.
    ASSERT_TRUE(pass.db().execute("DELETE FROM copy"));
  }
  std::string deletions =
      R"({"tombstones":{"folders/old":{"deletedAt":"2024-06-01T00:00:00.000Z","deletedBy":"m"})";
  for (int i = 0; i < 50; ++i)
    deletions +=
        R"(,"lists/l)" + std::to_string(i) + R"(":{"deletedAt":"2024-06-01T00:00:00.000Z","deletedBy":"m"})";
  ok(base().write(deletions + "}}", fixture_at, fixture_by));

  auto pass = other();
  auto held = MassDeletion::check(pass, JournalSettings::embedded());
  ASSERT_TRUE(held && *held);
  const pass::HeldDeletions deletions_held(std::move(**held));
  // The 50 lists are counted, but the folder already had a tombstone: its newer deletion is held
  // without being counted, hence 51 keys in all.
  EXPECT_EQ(deletions_held.counts_by_table(), (std::map<std::string, std::int64_t>{{"lists", 50}}));
  EXPECT_EQ(deletions_held.deletions().all_keys.size(), 51u);

  ok(base().put_back(deletions_held));
  // The folder must get back its tombstone of January, not merely lose that of June, for the text
  // to equal `sent`.
  EXPECT_EQ(ok(base().all_lines()), sent);
  EXPECT_FALSE(ok(base().holds_unsent()));

  base().close();
  EXPECT_EQ(problem(base().put_back(deletions_held)), BaseProblem::closed());
}

}  // namespace
}  // namespace quillex::base::testing
