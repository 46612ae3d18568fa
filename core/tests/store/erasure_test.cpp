/*
 * Checks which tombstones a CollectionStore gathers when a list, cards, a field or a folder is
 * erased, and which of them are final. SetUp writes one small base through FixtureBase, and the
 * tests ask the store for erasures of parts of it. An erasure call hands back a change; it is
 * write that puts the change into the base. The helper keys() turns such a change into pairs of
 * key and final flag, so an expectation fixes the order of the tombstones as well as their number.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "store/fixture_base.hpp"
#include "store/store_fixture.hpp"

namespace quillex::store {
namespace {

using model::lines::LineState;
using testing::FixtureBase;
using testing::StoreTest;
using Keys = std::vector<std::pair<std::string, bool>>;  // key, final

// This instant and the name below are handed to the erasures, and keys() expects both on each
// tombstone that comes back.
constexpr std::string_view erased_at = "2024-06-01T00:00:00.000Z";
constexpr std::string_view erased_by = "ipad";

// The change's tombstones in order; every one carries the erasure's mark.
Keys keys(const sqlite::Result<LineState>& change) {
  EXPECT_TRUE(change) << change.error().message;
  Keys out;
  // An erasure that failed gives an empty list, which matches no expectation here, and the missing
  // change is not dereferenced.
  if (!change) return out;
  // An erasure consists of tombstones alone; a line in the change would be a write.
  EXPECT_TRUE(change->tables.empty());
  for (const auto& [key, tombstone] : change->tombstones) {
    EXPECT_EQ(tombstone.deleted_at, erased_at);
    EXPECT_EQ(tombstone.deleted_by, erased_by);
    out.emplace_back(key, tombstone.final);
  }
  return out;
}

class Erasures : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    FixtureBase lines;
    // Folder C lies in B and B in A, with list L inside C; folder D and list Top stand apart. Card
    // c1 is a member of both L and M, so erasing the card must reach both memberships while
    // erasing L must leave M.c1 alone. M has no line of its own in lists.
    lines.field("t", "F", "Title", "text")
        .field("g", "F", "Tags", "tags")
        .field("empty", "F", "Empty", "text")
        .card("c1", "F")
        .card("c2", "F")
        .value("c1", "t", R"("Dune")")
        .value("c2", "t", R"("Emma")")
        .item("c1", "g", "x", "x")
        .member("L", "c1")
        .member("L", "c2")
        .member("M", "c1")
        .line("lists", "L", {{"name", json::Value("L")}, {"folderId", json::Value("C")}})
        .line("lists", "Top", {{"name", json::Value("Top")}})
        .line("views", "L.phone", {})
        .line("views", "Top.desktop", {})
        .line("folders", "C",
              {{"name", json::Value("C")}, {"rank", json::Value(0)}, {"folderId", json::Value("B")}})
        .line("folders", "B",
              {{"name", json::Value("B")}, {"rank", json::Value(1)}, {"folderId", json::Value("A")}})
        .line("folders", "A", {{"name", json::Value("A")}, {"rank", json::Value(2)}})
        .line("folders", "D", {{"name", json::Value("D")}, {"rank", json::Value(3)}});
    // A fatal failure in SetUp keeps the test body from running, so no test works on a base that
    // was only half prepared.
    auto written = lines.write(store());
    ASSERT_TRUE(written) << written.error().message;
  }
};

TEST_F(Erasures, ListsWithTheirViewsAndMemberships) {
  EXPECT_EQ(keys(store().erasure_of_list("L", erased_at, erased_by)), (Keys{{"lists/L", true},
                                                                            {"views/L.phone", false},
                                                                            {"listMembers/L.c1", false},
                                                                            {"listMembers/L.c2", false}}));
  EXPECT_EQ(keys(store().erasure_of_list("Top", erased_at, erased_by)),
            (Keys{{"lists/Top", true}, {"views/Top.desktop", false}}));
  // An id the base does not hold still gets its final tombstone, with nothing beside it.
  EXPECT_EQ(keys(store().erasure_of_list("never", erased_at, erased_by)), (Keys{{"lists/never", true}}));
}

TEST_F(Erasures, CardsWithWhatTheyHold) {
  // The tombstones of the cards asked for come first and are final; those for their values, items
  // and memberships follow and are not. Nothing of c2 appears, though it shares list L with c1.
  EXPECT_EQ(keys(store().erasure_of_cards(std::vector<std::string>{"c1", "never"}, erased_at, erased_by)),
            (Keys{{"cards/c1", true},
                  {"cards/never", true},
                  {"values/c1.t", false},
                  {"items/c1.g.x", false},
                  {"listMembers/L.c1", false},
                  {"listMembers/M.c1", false}}));

  // Written, the erasure leaves nothing of the card but tombstones.
  auto change = store().erasure_of_cards(std::vector<std::string>{"c1"}, erased_at, erased_by);
  ASSERT_TRUE(change && store().write(*change, erased_at, erased_by));
  auto all = store().all_lines();
  ASSERT_TRUE(all);
  for (std::string_view table : {"cards", "values", "items", "listMembers"}) {
    // The only item was c1.g.x, so a table may have no lines left to look at; the pointer is
    // checked before the loop.
    if (const auto* lines = all->table(table)) {
      for (const auto& [id, line] : *lines) EXPECT_EQ(card_of(table, id, *line), "c2") << id;
    }
  }
  // The loop above also passes when a line is merely gone. This shows that the item's deletion was
  // recorded under its own key.
  EXPECT_TRUE(all->tombstones.get("items/c1.g.x"));
}

TEST_F(Erasures, FieldsWithEveryCardsContent) {
  // Content is found by the field's part of the key across cards: t reaches values of c1 and c2,
  // while g, a tags field, reaches the item c1.g.x.
  EXPECT_EQ(keys(store().erasure_of_field("t", erased_at, erased_by)),
            (Keys{{"fields/t", true}, {"values/c1.t", false}, {"values/c2.t", false}}));
  EXPECT_EQ(keys(store().erasure_of_field("g", erased_at, erased_by)),
            (Keys{{"fields/g", true}, {"items/c1.g.x", false}}));
  EXPECT_EQ(keys(store().erasure_of_field("never", erased_at, erased_by)), (Keys{{"fields/never", true}}));
}

// C is read before its parent B, B before its parent A: later passes find them.
TEST_F(Erasures, FoldersNestedAtAnyDepth) {
  // Folders get tombstones that are not final, while the list found inside them is erased as
  // erasure_of_list does it, with a final one. L is reached through B and then C; Top, which names
  // no folder, stays out.
  EXPECT_EQ(keys(store().erasure_of_folder("A", erased_at, erased_by)), (Keys{{"folders/A", false},
                                                                              {"folders/B", false},
                                                                              {"folders/C", false},
                                                                              {"lists/L", true},
                                                                              {"views/L.phone", false},
                                                                              {"listMembers/L.c1", false},
                                                                              {"listMembers/L.c2", false}}));
  EXPECT_EQ(keys(store().erasure_of_folder("D", erased_at, erased_by)), (Keys{{"folders/D", false}}));
}

TEST_F(Erasures, AnAddedFieldTakenBack) {
  // The result has two levels: the outer one tells whether the reading succeeded, the inner one
  // whether the field can be taken back. Field t has values, so its answer is a success without a
  // change.
  auto empty = store().erasure_of_added_field("empty", erased_at, erased_by);
  ASSERT_TRUE(empty && *empty);
  EXPECT_EQ(keys(**empty), (Keys{{"fields/empty", true}}));
  auto filled = store().erasure_of_added_field("t", erased_at, erased_by);
  ASSERT_TRUE(filled);
  EXPECT_FALSE(*filled);

  // One row in journal is enough to turn synchronizes() from false to true on the open store. From
  // then on even the empty field, which could be taken back a moment before, yields no change.
  EXPECT_EQ(store().synchronizes(), false);
  ASSERT_TRUE(
      store().db().run("INSERT INTO journal (id, account, epoch, cursor, base, version, skipped) VALUES "
                       "('j', 'a', 1, 0, 0, 1, '')"));
  EXPECT_EQ(store().synchronizes(), true);
  auto attached = store().erasure_of_added_field("empty", erased_at, erased_by);
  ASSERT_TRUE(attached);
  EXPECT_FALSE(*attached);
}

}  // namespace
}  // namespace quillex::store
