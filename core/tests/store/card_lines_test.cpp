/*
 * Checks how the lines of a group of cards are read from the column tables, and that a reader on
 * its own connection sees one moment of the base. member_conditions is tested alone first, as it
 * decides how list memberships are looked up and split into statements. The CardLines fixture then
 * writes a small collection, and expected_lines filters all_lines to get an independent answer to
 * compare with card_lines. The last tests pair store(), which writes, with a second connection
 * from open_reading, which must hold its snapshot until its transaction ends.
 */
#include "store/card_lines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "archive/store_line_source.hpp"
#include "store/fixture_base.hpp"
#include "store/store_fixture.hpp"

namespace quillex::store {
namespace {

using archive::writer::StoreLineSource;
using model::lines::LineState;
using testing::FixtureBase;
using testing::StoreTest;

std::vector<std::int64_t> numbers(std::int64_t from, std::int64_t count) {
  std::vector<std::int64_t> out(static_cast<std::size_t>(count));
  std::iota(out.begin(), out.end(), from);
  return out;
}

std::vector<std::int64_t> integers(const std::vector<sqlite::Value>& params) {
  std::vector<std::int64_t> out;
  // A parameter that is not an integer becomes -1, which none of the expected lists contain, so it
  // fails the comparison.
  for (const auto& param : params) out.push_back(sqlite::as_integer(param).value_or(-1));
  return out;
}

TEST(MemberConditions, ProbesTheKeyOnlyForFewPairs) {
  // The limit shrinks as the cards grow, in line with 16384 divided by their number and rounded
  // down: 16384 / 4 = 4096, 16384 / 16384 = 1, and one card more gives 0.
  EXPECT_EQ(member_list_limit(4), 4096u);
  EXPECT_EQ(member_list_limit(16384), 1u);
  EXPECT_EQ(member_list_limit(16385), 0u);

  const auto cards = numbers(1, 4);
  auto few = member_conditions(cards, numbers(10, 3), 4096);
  ASSERT_EQ(few.size(), 1u);
  EXPECT_EQ(few[0].clause, "list IN (?, ?, ?) AND card IN (?, ?, ?, ?)");
  // Parameters are bound by position, so they must follow the clause: lists first, then cards.
  EXPECT_EQ(integers(few[0].params), (std::vector<std::int64_t>{10, 11, 12, 1, 2, 3, 4}));

  // One list beyond the limit: the card clause alone.
  auto many = member_conditions(cards, numbers(10, 4097), 4096);
  ASSERT_EQ(many.size(), 1u);
  EXPECT_EQ(many[0].clause, "card IN (?, ?, ?, ?)");
  EXPECT_EQ(integers(many[0].params), cards);

  // Without lists there can be no memberships, so no statement is made, not even the scan by
  // cards.
  EXPECT_TRUE(member_conditions(cards, {}, 4096).empty());
}

// However many cards or lists, no statement binds more than two IN lists of `max_in_list` numbers.
TEST(MemberConditions, LongListsTakeSeveralStatements) {
  struct Case {
    std::int64_t cards;
    std::int64_t lists;
    std::size_t statements;
    std::size_t params;
  };
  // The counts fit runs of 2,000. 16385 cards make eight full runs and one of 385, so 9
  // statements. 4001 lists make three runs, each binding the one card again, hence 4001 + 3. 2001
  // cards make two runs, each binding all 8 lists, hence 8 * 2 + 2001.
  const Case cases[] = {
      {16385, 1, 9, 16385},        // limit 0: the cards scanned, in runs
      {1, 4001, 3, 4001 + 3},      // each run of lists with the one card
      {2001, 8, 2, 8 * 2 + 2001},  // limit 8: the lists with each run of cards
      {16385, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto cards = numbers(1, c.cards);
    const auto lists = numbers(100'000, c.lists);
    auto reads = member_conditions(cards, lists, member_list_limit(cards.size()));
    EXPECT_EQ(reads.size(), c.statements) << c.cards << " cards, " << c.lists << " lists";
    std::size_t params = 0;
    for (const auto& read : reads) {
      EXPECT_LE(read.params.size(), 2 * max_in_list);
      params += read.params.size();
    }
    EXPECT_EQ(params, c.params) << c.cards << " cards, " << c.lists << " lists";
  }
}

class CardLines : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    FixtureBase lines;
    lines.card("c1", "F", "2024-01-01T00:00:00.000Z")
        .card("c2", "F")
        .card("c3", "F")
        .value("c1", "t", R"("Dune")")
        .value("c2", "t", R"("Emma")")
        .value("c3", "t", R"("Ulysses")")
        .item("c1", "tags", "x", "x", 1)
        .item("c3", "tags", "y", "y", 1)
        .member("L1", "c1", 1)
        .member("L2", "c1", 2)
        .member("L2", "c2", 1)
        .member("L3", "c3", 1)
        // Kept whole: "createdAt" is no text.
        .line("cards", "whole", {{"familyId", json::Value("F")}, {"createdAt", json::Value(1)}});
    auto written = lines.write(store());
    ASSERT_TRUE(written) << written.error().message;
  }

  // The lines of all_lines that belong to these cards, in the tables' order.
  std::string expected_lines(const std::vector<std::string>& cards) {
    // all_lines reads the collection without card_lines, so a fault in the grouped read can't hide
    // in the expected value. It also holds cards/whole, which comes out here only if the caller
    // names it.
    auto all = store().all_lines();
    EXPECT_TRUE(all);
    LineState kept;
    for (std::string_view table : {"cards", "values", "items", "listMembers"}) {
      for (const auto& [id, line] : *all->table(table)) {
        auto card = card_of(table, id, *line);
        if (std::find(cards.begin(), cards.end(), *card) != cards.end()) kept.put_line(table, id, line);
      }
    }
    return kept.canonical();
  }

  StoredCard stored(std::string_view id) { return StoredCard{store().known_number(id), std::string(id)}; }
};

TEST_F(CardLines, TheLinesOfAGroupOfCards) {
  // The group is out of order, names c2 twice and holds an id that was never written. None of this
  // may change the result: each line comes once and the unknown card adds nothing.
  const std::vector<StoredCard> group = {stored("c2"), stored("c1"), stored("c2"), stored("never")};
  auto read = store().card_lines(group);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->canonical(), expected_lines({"c1", "c2"}));
  std::vector<std::string> tables;
  for (auto [table, lines] : read->tables) tables.emplace_back(table);
  EXPECT_EQ(tables, (std::vector<std::string>{"cards", "values", "items", "listMembers"}));
  // Two cards, two values, the one item of c1, and three memberships: L1 and L2 for c1, L2 for c2.
  EXPECT_EQ(read->line_count(), 2u + 2u + 1u + 3u);

  // A card kept whole is no card of the column tables: it comes with the whole lines.
  auto whole = store().card_lines(std::vector<StoredCard>{stored("whole"), StoredCard{std::nullopt, "c1"}});
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->is_empty());
  auto kept_whole = store().whole_lines();
  ASSERT_TRUE(kept_whole);
  EXPECT_TRUE(kept_whole->get("cards", "whole"));
  auto empty = store().card_lines({});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->is_empty());
}

TEST_F(CardLines, ManyListsAreReadByScanningTheCards) {
  FixtureBase lines;
  // With L1, L2 and L3 the base now names 4,100 lists, above the 4096 that member_list_limit gives
  // for the four cards of the group.
  for (int l = 0; l < 4097; ++l) lines.member("list" + std::to_string(l), "c3");
  ASSERT_TRUE(lines.write(store()));
  const std::vector<StoredCard> group = {stored("c1"), stored("c2"), stored("c3"), stored("whole")};
  auto read = store().card_lines(group);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->canonical(), expected_lines({"c1", "c2", "c3"}));
  // The four memberships from SetUp and the 4,097 added here.
  EXPECT_EQ(read->table("listMembers")->size(), 4u + 4097u);
}

TEST_F(CardLines, AFailedReadGivesNoLines) {
  // Limited to the rows of c2, which val refers to by number. One unreadable value must fail the
  // whole call, not give a result with a line missing, while c1 can still be read.
  spoil_reads("val", {"card", "field", "v", "j", "extra", "at", "by"}, "v",
              "card = " + std::to_string(*store().known_number("c2")));
  EXPECT_FALSE(store().card_lines(std::vector<StoredCard>{stored("c2")}));
  EXPECT_TRUE(store().card_lines(std::vector<StoredCard>{stored("c1")}));
}

// A writer reads on a connection of its own while the application writes the base through another.
TEST_F(CardLines, AWriterReadsOneMoment) {
  const std::string before = expected_lines({"c1", "c2", "c3"});
  auto reading = CollectionStore::open_reading(path());
  ASSERT_TRUE(reading) << reading.error().message;
  StoreLineSource source(*reading);
  ASSERT_TRUE(source.begin());
  // This read comes before the other connection's write on purpose. In SQLite a deferred
  // transaction fixes its snapshot at the first read, not at BEGIN.
  auto whole = source.whole_lines();
  ASSERT_TRUE(whole);

  FixtureBase later;
  // Adds a card, changes a value and adds a membership to an existing card, so a leak would show
  // in the ids or in the lines.
  later.card("c9", "F").value("c9", "t", R"("New")").value("c1", "t", R"("Changed")").member("L1", "c2");
  ASSERT_TRUE(later.write(store()));

  auto cards = source.stored_cards();
  ASSERT_TRUE(cards);
  std::vector<std::string> ids;
  for (const auto& card : *cards) ids.push_back(card.id);
  // c9 is missing because the snapshot is older. "whole" is listed, yet card_lines gives nothing
  // for it, so the lines still equal those of c1, c2 and c3.
  EXPECT_EQ(ids, (std::vector<std::string>{"c1", "c2", "c3", "whole"}));
  auto lines = source.card_lines(*cards);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->canonical(), before);
  source.end();
  EXPECT_FALSE(reading->db().in_transaction());

  // A new moment sees the write.
  ASSERT_TRUE(source.begin());
  auto now = source.stored_cards();
  ASSERT_TRUE(now);
  // The four cards from before and c9. The earlier end() was needed for this: a snapshot never
  // moves forward within its transaction.
  EXPECT_EQ(now->size(), 5u);
  auto changed = source.card_lines(*now);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->canonical(), expected_lines({"c1", "c2", "c3", "c9"}));
  source.end();
}

TEST_F(CardLines, EndAfterAFailedReadEndsTheTransaction) {
  auto reading = CollectionStore::open_reading(path());
  ASSERT_TRUE(reading);
  ASSERT_TRUE(
      store().db().run("INSERT INTO line (tbl, id, body, at, by) VALUES ('lists', 'bad', '{}', 'a', 'b')"));
  spoil_reads("line", {"tbl", "id", "body", "at", "by"}, "body", "id = 'bad'");
  StoreLineSource source(*reading);
  ASSERT_TRUE(source.begin());
  EXPECT_FALSE(source.whole_lines());
  // A failed read doesn't close the transaction. The caller must call end() on the error path too,
  // or the connection keeps its old snapshot.
  EXPECT_TRUE(reading->db().in_transaction());
  source.end();
  EXPECT_FALSE(reading->db().in_transaction());
}

// Another connection's write that lands while the walk is under way is not seen by it.
TEST_F(CardLines, EveryLineAtOneMoment) {
  LineState first;
  first.put("lists", "l1",
            testing::js(R"({"name":"A","updatedAt":"2024-05-02T10:00:00.000Z","updatedBy":"mac-1"})"));
  ASSERT_TRUE(store().write(first, "2024-05-02T10:00:00.000Z", "mac-1"));
  auto before = store().all_lines();
  ASSERT_TRUE(before);

  auto reading = CollectionStore::open_reading(path());
  ASSERT_TRUE(reading);
  LineState walked;
  bool wrote = false;
  auto walk = reading->each_line(
      [&](std::string_view table, std::string_view id, json::Value& line) -> sqlite::Result<void> {
        // Writes once, from inside the first callback, when the walk has surely begun. Without one
        // snapshot for the whole walk, the deletion of lists/gone could reach the tombstone
        // callback below.
        if (!wrote) {
          LineState erase;
          erase.tombstones.insert("lists/gone", {"2024-05-02T11:00:00.000Z", "mac-2", true});
          EXPECT_TRUE(store().write(erase, "2024-05-02T11:00:00.000Z", "mac-2"));
          wrote = true;
        }
        walked.put(table, id, std::move(line));
        return {};
      },
      [&](std::string_view table, std::string_view id,
          model::lines::Tombstone& tombstone) -> sqlite::Result<void> {
        walked.tombstones.insert(LineState::key(table, id), std::move(tombstone));
        return {};
      });
  ASSERT_TRUE(walk) << walk.error().message;
  // Guards against an empty pass: had no line been walked, nothing would have been written and the
  // comparison would prove nothing.
  ASSERT_TRUE(wrote);
  EXPECT_EQ(walked.canonical(), before->canonical());
  EXPECT_FALSE(reading->db().in_transaction());
  auto after = reading->all_lines();
  ASSERT_TRUE(after);
  // The same connection sees the deletion once the walk has ended its transaction, which shows
  // that the write did land and was merely hidden from the walk.
  EXPECT_NE(after->canonical(), before->canonical());
}

}  // namespace
}  // namespace quillex::store
