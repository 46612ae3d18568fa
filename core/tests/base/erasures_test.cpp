/*
 * Tests how lines are erased for good, in two forms: the `erasure_of_` calls only return the
 * change that would do it, as text, while the `erase_` calls write it. An erased line leaves a
 * tombstone, and the lines that hang on it get theirs in the same change. Every test starts from
 * one seeded set of cards, fields, lists and folders, with trash marks placed so that one erasure
 * takes some lines and must leave others.
 */
#include <gtest/gtest.h>

#include "base/base_fixture.hpp"

namespace quillex::base::testing {
namespace {

// Later than every trash mark in the seed, and told apart from them in the tombstones.
constexpr std::string_view kErasedAt = "2024-06-01T00:00:00.000Z";
constexpr std::string_view kErasedBy = "mac-9";
// Both the mark of field `d` and the limit given to `erase_trashed_fields`, so that the exact
// boundary is tested.
constexpr std::string_view kTrashedD = "2024-04-01T00:00:00.000Z";

// The text of one tombstone, its keys in the order the base writes them. In these tests erased
// cards, fields and lists are final; folders, and the values, members and views that go along with
// something else, are not.
std::string deleted(bool final) {
  return R"({"deletedAt":")" + std::string(kErasedAt) + R"(","deletedBy":")" + std::string(kErasedBy) + "\"" +
         (final ? R"(,"final":true})" : "}");
}

// Cards c1 and c2 in the trash, c3 out of it; list L (c1, c3) with desktop settings; folder f1 holding f2,
// which holds list M (c3); fields d and e in the trash since April 1st and 2nd, n never.
class Erasures : public BaseTest {
 protected:
  void SetUp() override {
    // Must run first: it opens the base that `seed` writes through.
    BaseTest::SetUp();
    FixtureBase lines;
    lines.family("F", "Books")
        .field("t", "F", "Title", "text")
        .field("g", "F", "Tags", "tags")
        .field("d", "F", "Old", "text", 0, R"({"trashedAt":")" + std::string(kTrashedD) + R"("})")
        .field("e", "F", "Older", "text", 0, R"({"trashedAt":"2024-04-02T00:00:00.000Z"})")
        .field("n", "F", "New", "text")
        .card("c1", "F", std::nullopt, "2024-05-01T00:00:00.000Z")
        .card("c2", "F", std::nullopt, "2024-05-01T00:00:00.000Z")
        .card("c3", "F")
        .value("c1", "t", R"("One")")
        .value("c1", "d", R"("old")")
        .value("c3", "t", R"("Three")")
        .item("c1", "g", "fp", "sf")
        .line("lists", "L", {{"name", json::Value("L")}, {"kind", json::Value("simple")}})
        .line("views", "L.desktop", {{"listId", json::Value("L")}})
        .member("L", "c1")
        .member("L", "c3")
        .line("folders", "f1", {{"name", json::Value("Outer")}})
        .line("folders", "f2", {{"name", json::Value("Inner")}, {"folderId", json::Value("f1")}})
        .line("lists", "M",
              {{"name", json::Value("M")}, {"kind", json::Value("simple")}, {"folderId", json::Value("f2")}})
        .member("M", "c3");
    seed(lines);
  }
  // Both halves are needed: an id that never existed has no line either, but it has no tombstone.
  bool gone(std::string_view table, std::string_view id) {
    return !line(table, id) && ok(base().tombstone(table, id)).has_value();
  }
};

TEST_F(Erasures, TheChangesThatEraseWriteNothing) {
  // The list's members and its desktop settings go with it. The keys are in byte order, which puts
  // "listMembers/" before "lists/" because M sorts before s.
  EXPECT_EQ(ok(base().erasure_of_list("L", kErasedAt, kErasedBy)),
            R"({"tombstones":{"listMembers/L.c1":)" + deleted(false) + R"(,"listMembers/L.c3":)" +
                deleted(false) + R"(,"lists/L":)" + deleted(true) + R"(,"views/L.desktop":)" +
                deleted(false) + "}}");
  // A card the base does not hold still gets its tombstone, with nothing beside it.
  EXPECT_EQ(ok(base().erasure_of_cards(std::vector<std::string>{"nobody"}, kErasedAt, kErasedBy)),
            R"({"tombstones":{"cards/nobody":)" + deleted(true) + "}}");
  // Value ids are card.field, so erasing `t` finds c1.t and c3.t, one for each card that has a
  // title.
  EXPECT_EQ(ok(base().erasure_of_field("t", kErasedAt, kErasedBy)),
            R"({"tombstones":{"fields/t":)" + deleted(true) + R"(,"values/c1.t":)" + deleted(false) +
                R"(,"values/c3.t":)" + deleted(false) + "}}");
  // Goes down the whole tree: f1 holds f2, f2 holds list M, and M has the member c3. The card c3
  // itself is not named.
  EXPECT_EQ(ok(base().erasure_of_folder("f1", kErasedAt, kErasedBy)),
            R"({"tombstones":{"folders/f1":)" + deleted(false) + R"(,"folders/f2":)" + deleted(false) +
                R"(,"listMembers/M.c3":)" + deleted(false) + R"(,"lists/M":)" + deleted(true) + "}}");
  EXPECT_TRUE(line("lists", "L"));
  EXPECT_TRUE(line("folders", "f1"));
}

TEST_F(Erasures, AnAddedFieldIsErasedOnlyWhenNothingCanHaveReachedIt) {
  // `n` has no value or element in any card, so the field's own tombstone is the whole change.
  EXPECT_EQ(ok(base().erasure_of_added_field("n", kErasedAt, kErasedBy)),
            R"({"tombstones":{"fields/n":)" + deleted(true) + "}}");
  // One element in one card is enough to keep it.
  EXPECT_FALSE(ok(base().erasure_of_added_field("g", kErasedAt, kErasedBy)));
  {
    // Attached through another connection, so the base has to learn of the journal from the file.
    auto pass = other();
    ASSERT_TRUE(pass.attach_journal("j", "account"));
  }
  // The same call that gave a change above now gives none: with a journal attached, even an empty
  // field is kept.
  EXPECT_FALSE(ok(base().erasure_of_added_field("n", kErasedAt, kErasedBy)));
}

TEST_F(Erasures, ListsAndFoldersGoForGoodAndTheirCardsStay) {
  ok(base().erase_list("L", kErasedAt, kErasedBy));
  EXPECT_TRUE(gone("lists", "L"));
  EXPECT_TRUE(gone("listMembers", "L.c3"));
  EXPECT_TRUE(gone("views", "L.desktop"));
  ok(base().erase_folder("f1", kErasedAt, kErasedBy));
  EXPECT_TRUE(gone("folders", "f2"));
  EXPECT_TRUE(gone("lists", "M"));
  EXPECT_TRUE(line("cards", "c3"));
  // Only c3 counts: c1 and c2 have been in the trash since the seed, so the count was 1 before the
  // erasures too.
  EXPECT_EQ(ok(base().card_count()), 1);
}

// Only what is in the trash at the time of the erasure goes, each card once.
TEST_F(Erasures, TrashedCardsAsTheBaseHoldsThemNow) {
  // c1 is named twice, c3 is not in the trash and "nobody" does not exist, which leaves one card
  // to erase.
  const std::vector<std::string> seen{"c1", "c3", "c1", "nobody"};
  EXPECT_EQ(ok(base().erase_trashed_cards(seen, kErasedAt, kErasedBy)), 1u);
  EXPECT_EQ(ok(base().tombstone("cards", "c1")), deleted(true));
  // What hangs on the card goes too: its value, its tag element and its place in list L.
  EXPECT_TRUE(gone("values", "c1.t"));
  EXPECT_TRUE(gone("items", "c1.g.fp"));
  EXPECT_TRUE(gone("listMembers", "L.c1"));
  // Out of the trash, and put there unseen: both stay.
  EXPECT_TRUE(line("values", "c3.t"));
  EXPECT_TRUE(line("listMembers", "L.c3"));
  EXPECT_TRUE(line("cards", "c2"));
  EXPECT_EQ(ok(base().trashed_cards()), std::vector<std::string>{"c2"});

  // Erasing again is no write at all: c3 is not in the trash and c1 is already gone, so the lines
  // stay the same to the byte.
  const std::string before = ok(base().all_lines());
  EXPECT_EQ(ok(base().erase_trashed_cards(std::vector<std::string>{"c3", "c1"}, kErasedAt, kErasedBy)), 0u);
  EXPECT_EQ(ok(base().all_lines()), before);
}

TEST_F(Erasures, TrashedFieldsUpToTheInstantGiven) {
  // The limit is inclusive: `d` was trashed at exactly this instant and goes, while `e`, trashed a
  // day later, stays.
  EXPECT_EQ(ok(base().erase_trashed_fields(kTrashedD, kErasedAt, kErasedBy)), std::vector<std::string>{"d"});
  EXPECT_EQ(ok(base().tombstone("fields", "d")), deleted(true));
  EXPECT_TRUE(gone("values", "c1.d"));
  EXPECT_TRUE(line("fields", "e"));
  EXPECT_TRUE(line("fields", "n"));
  // One millisecond before the mark of `e`, and `d` has gone already, so nothing is left to take.
  EXPECT_TRUE(ok(base().erase_trashed_fields("2024-04-01T23:59:59.999Z", kErasedAt, kErasedBy)).empty());
  // Instants compare as text, and "9999" sorts after any mark in the seed.
  EXPECT_EQ(ok(base().erase_trashed_fields("9999", kErasedAt, kErasedBy)), std::vector<std::string>{"e"});
  // Even with that limit `n` stays, as it has no trash mark to compare.
  EXPECT_TRUE(line("fields", "n"));
}

}  // namespace
}  // namespace quillex::base::testing
