/*
 * Puts lines into a store and reads them back through its various readers, checking which come
 * back, in what order and in what shape. A line that fits the column tables is kept as a row
 * there, while one whose key disagrees with its members, or whose members do not fit, is kept
 * whole as JSON in `line`; most tests mix both kinds. Damaged rows are written with plain SQL,
 * past `put_line`. Several tests compare one reader with another, so a change in the order or
 * filtering of one reader can show up as a mismatch with its partner.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "model/lines.hpp"
#include "store/store_fixture.hpp"

namespace quillex::store {
namespace {

using testing::js;
using testing::StoreTest;
using testing::text;
using testing::with_mark;

using Reading = StoreTest;

// Keeps the order of iteration, so comparing the result checks the order of the tables as well as
// their counts.
std::vector<std::pair<std::string, std::int64_t>> entries(const NumbersByText& counts) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (auto [table, n] : counts) out.emplace_back(table, n);
  return out;
}

TEST_F(Reading, LineCountsAddBothPlaces) {
  auto empty = store().line_counts();
  ASSERT_TRUE(empty);
  using Entries = std::vector<std::pair<std::string, std::int64_t>>;
  // The four tables kept in columns are listed even at 0; a table kept whole, such as "families",
  // appears once it has a line.
  EXPECT_EQ(entries(*empty), (Entries{{"cards", 0}, {"values", 0}, {"items", 0}, {"listMembers", 0}}));

  ASSERT_TRUE(put_line("families", "fam", with_mark(R"("name":"Books")")));
  ASSERT_TRUE(put_line("values", "c.f", with_mark(R"("cardId":"c","fieldId":"f","value":1)")));
  // The key says field "g" but the member says "f", so this line cannot be rebuilt from a `val`
  // row and is kept whole. Later tests use the same mismatch to force a line into `line`.
  ASSERT_TRUE(put_line("values", "c.g", with_mark(R"("cardId":"c","fieldId":"f","value":1)")));
  ASSERT_TRUE(put_line("cards", "c", with_mark(R"("familyId":"fam")")));
  auto counts = store().line_counts();
  ASSERT_TRUE(counts);
  // "values" is 2 because one line is in `val` and one in `line`. Tables found in `line` come
  // first, in key order, followed by the column tables not yet listed.
  EXPECT_EQ(entries(*counts),
            (Entries{{"families", 1}, {"values", 2}, {"cards", 1}, {"items", 0}, {"listMembers", 0}}));
}

TEST_F(Reading, LineReadsOnlyWhatItsKeyNames) {
  ASSERT_TRUE(put_line("values", "c.f", with_mark(R"("cardId":"c","fieldId":"f","value":1)")));
  // Three pieces name no row of `val`.
  EXPECT_EQ(line("values", "c.f.x"), std::nullopt);
  // Writing the value gave "c" a number but no `card` row, so having a number is not enough for a
  // card line to exist.
  EXPECT_EQ(line("cards", "c"), std::nullopt);
  EXPECT_EQ(line("cards", "never numbered"), std::nullopt);
  EXPECT_EQ(line("families", "c.f"), std::nullopt);
  // A body that is not an object is invisible, and the columns are read instead.
  ASSERT_TRUE(
      store().db().run("INSERT INTO line (tbl, id, body, at, by) VALUES ('values', 'c.f', '[1]', 'a', 'b'), "
                       "('families', 'x', 'nonsense', 'a', 'b'), ('families', 'y', '{}', x'01', 'b')"));
  // The unusable '[1]' body under the same key does not hide the good row in `val`.
  EXPECT_EQ(text(line("values", "c.f")), text(js(with_mark(R"("cardId":"c","fieldId":"f","value":1)"))));
  EXPECT_EQ(line("families", "x"), std::nullopt);
  // Here the body is a proper object, but `at` is a blob where text is needed, and that alone
  // makes the line unreadable.
  EXPECT_EQ(line("families", "y"), std::nullopt);
}

// Every line, wherever it is kept, and every tombstone.
TEST_F(Reading, AllLinesAndWholeLines) {
  // The same keys as the puts below, used to ask for each line singly and compare it with the
  // gathered copy.
  const std::vector<std::pair<std::string, std::string>> written = {
      {"values", "c.g"}, {"families", "fam"}, {"cards", "c"},
      {"values", "c.f"}, {"items", "c.f.x"},  {"listMembers", "l.c"},
  };
  ASSERT_TRUE(put_line("values", "c.g", with_mark(R"("cardId":"c","fieldId":"other","value":1)")));
  ASSERT_TRUE(put_line("families", "fam", with_mark(R"("name":"Books")")));
  ASSERT_TRUE(put_line("cards", "c", with_mark(R"("familyId":"fam")")));
  // An array value does not force a line to be kept whole: `whole_lines` below does not count this
  // one.
  ASSERT_TRUE(put_line("values", "c.f", with_mark(R"("cardId":"c","fieldId":"f","value":[1])")));
  ASSERT_TRUE(put_line("items", "c.f.x", with_mark(R"("cardId":"c","fieldId":"f","text":"t","rank":1)")));
  ASSERT_TRUE(put_line("listMembers", "l.c", with_mark(R"("listId":"l","cardId":"c")")));
  ASSERT_TRUE(write([](CollectionStore& s) {
    return s.put_tombstone("lists", "gone", {"2024-05-02T10:00:00.000Z", "mac-2", true});
  }));

  auto all = store().all_lines();
  ASSERT_TRUE(all) << all.error().message;
  std::vector<std::string> tables;
  for (auto [table, lines] : all->tables) tables.emplace_back(table);
  // Lines kept whole come first, in the order of `line`'s key; "values" keeps its place among them.
  EXPECT_EQ(tables, (std::vector<std::string>{"families", "values", "cards", "items", "listMembers"}));
  // `all_lines` and the read of a single line must rebuild the same JSON, whether it comes from
  // columns or from a stored body.
  for (const auto& [table, id] : written) {
    EXPECT_EQ(text(*all->get(table, id)), text(line(table, id))) << table << "/" << id;
  }
  // The tombstone counts as a line here: six written lines and one tombstone make 7.
  EXPECT_EQ(all->line_count(), written.size() + 1);
  // Tombstones are keyed by table and id joined with a slash.
  ASSERT_TRUE(all->tombstones.get("lists/gone"));
  EXPECT_TRUE(all->tombstones.get("lists/gone")->final);

  auto whole = store().whole_lines();
  ASSERT_TRUE(whole);
  // Only "families/fam" and "values/c.g" are in `line`; the other four are rows of column tables.
  EXPECT_EQ(whole->line_count(), 2u);
  EXPECT_TRUE(whole->get("values", "c.g"));
  // `table_lines` also reads only lines kept whole, so "c.f", which lives in `val`, is not among
  // the values it returns.
  auto values = store().table_lines("values");
  ASSERT_TRUE(values);
  EXPECT_EQ(values->size(), 1u);
  EXPECT_TRUE(values->get("c.g"));
}

TEST_F(Reading, RowReadersTakeAClause) {
  for (const char* card : {"a", "b", "c"}) {
    ASSERT_TRUE(put_line("values", std::string(card) + ".f",
                         with_mark(R"("cardId":")" + std::string(card) + R"(","fieldId":"f","value":1)")));
  }
  // Fills `temp.chosen` with the numbers of these cards, which the clause below then selects from.
  // The table must be filled before the clause is run.
  ASSERT_TRUE(store().choose(std::vector<std::string>{"a", "c"}));
  model::lines::LineState state;
  // The clause is SQL over the columns of `val`, paired with the values to bind. Cards are matched
  // by number there, not by id.
  ASSERT_TRUE(store().values_where({"card IN (SELECT n FROM temp.chosen)", {}}, state));
  EXPECT_EQ(state.line_count(), 2u);
  EXPECT_TRUE(state.get("values", "c.f"));
  model::lines::LineState one;
  // A fresh state, so that its count is for this clause alone. Dereferencing the number is sound
  // because the put above numbered "b".
  ASSERT_TRUE(store().values_where({"card = ?", {*store().known_number("b")}}, one));
  EXPECT_EQ(one.line_count(), 1u);
  EXPECT_TRUE(one.get("values", "b.f"));
  // A clause SQLite cannot prepare comes back as a failed result, not as an empty one.
  EXPECT_FALSE(store().values_where({"no_such_column = 1", {}}, one));
}

TEST_F(Reading, TombstonesAreFinalOnlyWithOne) {
  ASSERT_TRUE(
      store().db().run("INSERT INTO tombstone (tbl, id, at, by, final) VALUES ('lists', 'a', 't', 'd', 2), "
                       "('lists', 'b', 't', "
                       "'d', 1), ('lists', 'c', x'01', 'd', 1)"));
  auto a = store().tombstone("lists", "a");
  ASSERT_TRUE(a && *a);
  // `final` was stored as 2, and only exactly 1 reads as final.
  EXPECT_EQ(**a, (model::lines::Tombstone{"t", "d", false}));
  auto b = store().tombstone("lists", "b");
  ASSERT_TRUE(b && *b);
  EXPECT_TRUE((*b)->final);
  // Equal to nullopt means that the read succeeded and found nothing. The blob in `at` makes "c"
  // look just like "d", which was never written.
  EXPECT_EQ(store().tombstone("lists", "c"), std::nullopt);
  EXPECT_EQ(store().tombstone("lists", "d"), std::nullopt);
  auto all = store().all_lines();
  ASSERT_TRUE(all);
  EXPECT_EQ(all->tombstones.size(), 2u);
}

TEST_F(Reading, StoredCardsFromColumnsAndWholeLines) {
  ASSERT_TRUE(put_line("cards", "c2", with_mark(R"("familyId":"fam")")));
  ASSERT_TRUE(put_line("values", "c1.f", with_mark(R"("cardId":"c1","fieldId":"f","value":1)")));
  // Kept whole: for a card with no row in any column table, and for one that has one.
  ASSERT_TRUE(put_line("values", "c0.g", with_mark(R"("cardId":"c0","fieldId":"f","value":1)")));
  ASSERT_TRUE(put_line("values", "c2.g", with_mark(R"("cardId":"c2","fieldId":"f","value":1)")));
  ASSERT_TRUE(put_line("cards", "c3", with_mark(R"("familyId":7)")));
  ASSERT_TRUE(put_line("families", "fam", with_mark(R"("name":"Books")")));
  auto cards = store().stored_cards();
  ASSERT_TRUE(cards) << cards.error().message;
  // "c0" and "c3" occur only in whole lines, so they have no number. "c1" is known from a value
  // alone, without a card line, and "c2" is listed once although it has both a `card` row and a
  // whole value. The order is by id.
  EXPECT_EQ(*cards, (std::vector<StoredCard>{{std::nullopt, "c0"},
                                             {store().known_number("c1"), "c1"},
                                             {store().known_number("c2"), "c2"},
                                             {std::nullopt, "c3"}}));
  // The expected list takes its numbers from the same call, so a missing number would match a
  // missing number; this makes sure that "c1" really has one.
  EXPECT_TRUE(store().known_number("c1"));
}

// Ids numbered out of their order, sharing long beginnings or being the beginning of another, come back in
// byte order.
TEST_F(Reading, NumberedCardsComeInTheOrderOfTheirIds) {
  // Numbers are given in writing order, which differs from byte order here. Sorted, the long ones
  // end in "-1", "-1-", "-10", "-2", since '-' comes before '0' and '2' after '1'. "lonG" precedes
  // "long" because capitals have the lower bytes.
  const std::vector<std::string> ids = {"card-with-a-long-beginning-2",
                                        "card-with-a-long-beginning-10",
                                        "b",
                                        "card-with-a-long-beginning-1",
                                        "card-with-a-long",
                                        "card-with-a-lonG",
                                        "a",
                                        "card-with-a-long-beginning-1-"};
  for (const std::string& id : ids) ASSERT_TRUE(put_line("cards", id, with_mark(R"("familyId":"fam")")));
  auto numbered = store().numbered_cards();
  ASSERT_TRUE(numbered) << numbered.error().message;
  std::vector<std::string> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> got;
  for (const StoredCard& card : *numbered) {
    // The number must stay with its own id; checking the order alone would miss pairs that were
    // swapped.
    EXPECT_EQ(card.number, store().known_number(card.id));
    got.push_back(card.id);
  }
  EXPECT_EQ(got, sorted);
}

// The walk of the whole lines and the numbered cards give what the gathering readers give, in their order.
TEST_F(Reading, WholeLinesOneAtATimeAndNumberedCardsMatchTheGatheredReads) {
  ASSERT_TRUE(put_line("values", "c2.g", with_mark(R"("cardId":"c2","fieldId":"f","value":1)")));
  ASSERT_TRUE(put_line("cards", "c2", with_mark(R"("familyId":"fam")")));
  ASSERT_TRUE(put_line("values", "c1.f", with_mark(R"("cardId":"c1","fieldId":"f","value":1)")));
  ASSERT_TRUE(put_line("families", "fam", with_mark(R"("name":"Books")")));
  ASSERT_TRUE(put_line("values", "c0.g", with_mark(R"("cardId":"c0","fieldId":"f","value":[1])")));
  // A family that is not text keeps the card whole, so "c3" and "a" below are stored cards without
  // numbers.
  ASSERT_TRUE(put_line("cards", "c3", with_mark(R"("familyId":7)")));
  ASSERT_TRUE(put_line("fields", "f", with_mark(R"("familyId":"fam","type":"text")")));
  ASSERT_TRUE(put_line("cards", "a", with_mark(R"("familyId":[])")));

  auto whole = store().whole_lines();
  ASSERT_TRUE(whole);
  std::vector<std::string> gathered;
  for (auto [table, lines] : whole->tables) {
    // The canonical JSON is part of each entry, so the comparison covers the contents of the lines
    // as well as their keys and order.
    for (auto [id, line] : lines)
      gathered.push_back(std::string(table) + "/" + std::string(id) + json::canonical(*line));
  }
  std::vector<std::string> walked;
  ASSERT_TRUE(store().each_whole_line([&](std::string_view table, std::string_view id, json::Value& line) {
    walked.push_back(std::string(table) + "/" + std::string(id) + json::canonical(line));
    // An empty success tells the walk to go on.
    return sqlite::Result<void>();
  }));
  EXPECT_EQ(walked, gathered);
  // Two empty lists would also be equal, so this makes sure that the comparison had something to
  // compare.
  EXPECT_GE(walked.size(), 5u);

  auto stored = store().stored_cards();
  auto numbered = store().numbered_cards();
  ASSERT_TRUE(stored && numbered);
  // `stored_cards` also lists cards known only from whole lines. Without "a", "c0" and "c3", the
  // remaining "c1" and "c2" must be just what `numbered_cards` gives.
  std::erase_if(*stored, [](const StoredCard& card) { return !card.number; });
  EXPECT_EQ(*numbered, *stored);
  EXPECT_EQ(numbered->size(), 2u);
}

// Another connection's lines are read once its numbers are: the refreshing readers do so themselves.
TEST_F(Reading, RefreshingReadersSeeAnotherConnectionsCards) {
  auto other = CollectionStore::open(path(), false);
  ASSERT_TRUE(other);
  // Reads the numbers before the other connection writes, so the number it gives "c" is not yet
  // known here.
  ASSERT_TRUE(store().read_numbers());
  auto line_value = js(with_mark(R"("cardId":"c","fieldId":"f","value":1)"));
  ASSERT_TRUE(
      other->in_one_transaction([&](CollectionStore& s) { return s.put_line("values", "c.f", line_value); }));
  // No second `read_numbers` comes first: `all_lines` has to pick up the new numbers itself, or
  // the `val` row could not be turned back into "c.f".
  auto all = store().all_lines();
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->get("values", "c.f"));
  auto cards = store().stored_cards();
  ASSERT_TRUE(cards);
  EXPECT_EQ(cards->size(), 1u);
}

// Texts that are not UTF-8, left by another program or a damaged sync, are no texts: a line that needs one
// to be read is passed over, a line that only holds one lacks that member, and every other line still reads.
TEST_F(Reading, TextsThatAreNotUtf8) {
  ASSERT_TRUE(put_line("families", "fam", with_mark(R"("name":"Books")")));
  ASSERT_TRUE(put_line("cards", "c", with_mark(R"("familyId":"fam","createdAt":"2024-05-01")")));
  ASSERT_TRUE(put_line("cards", "d", with_mark(R"("familyId":"fam")")));
  ASSERT_TRUE(put_line("values", "c.f", with_mark(R"("cardId":"c","fieldId":"f","value":"Dune")")));
  ASSERT_TRUE(put_line("items", "c.g.x", with_mark(R"("cardId":"c","fieldId":"g","text":"sf")")));
  // Casting a blob to TEXT stores its bytes unchecked, which is how bad texts get in. Each
  // inserted `line` row has one bad column among body, id, tbl and at. Card 1000 borrows the other
  // columns of an existing card, so only its id is damaged.
  ASSERT_TRUE(store().db().execute(
      "INSERT INTO line (tbl, id, body, at, by) VALUES ('families', 'body', CAST(x'FFFE00' AS TEXT), 'a', "
      "'b'), ('families', CAST(x'FFFE00' AS TEXT), '{}', 'a', 'b'), (CAST(x'FF' AS TEXT), 'tbl', '{}', 'a', "
      "'b'), ('families', 'at', '{}', CAST(x'FF' AS TEXT), 'b');"
      "UPDATE val SET v = CAST(x'FFFE00' AS TEXT);"
      "UPDATE item SET text = CAST(x'FF' AS TEXT);"
      "UPDATE card SET created = CAST(x'FF' AS TEXT) WHERE n = (SELECT n FROM uuid WHERE uuid = 'c');"
      "INSERT INTO uuid (n, uuid) VALUES (1000, CAST(x'63FF' AS TEXT));"
      "INSERT INTO card (n, family, at, by) SELECT 1000, family, at, by FROM card LIMIT 1;"));

  auto all = store().all_lines();
  ASSERT_TRUE(all) << all.error().message;
  std::vector<std::string> tables;
  for (auto [table, lines] : all->tables) tables.emplace_back(table);
  EXPECT_EQ(tables, (std::vector<std::string>{"families", "cards", "values", "items"}));
  // The family, cards "c" and "d", the value and the item. The four damaged `line` rows and card
  // 1000 are passed over without failing the read.
  EXPECT_EQ(all->line_count(), 5u);
  EXPECT_TRUE(all->get("families", "fam"));
  // `createdAt` is simply missing, while the rest of the card still reads.
  EXPECT_EQ(text(*all->get("cards", "c")), text(js(with_mark(R"("familyId":"fam")"))));
  EXPECT_TRUE(all->get("cards", "d"));
  // A damaged value becomes null and the member stays, unlike `createdAt` above and `text` below,
  // which are dropped.
  EXPECT_EQ(text(*all->get("values", "c.f")),
            text(js(with_mark(R"("cardId":"c","fieldId":"f","value":null)"))));
  EXPECT_EQ(text(*all->get("items", "c.g.x")), text(js(with_mark(R"("cardId":"c","fieldId":"g")"))));

  EXPECT_EQ(line("families", "body"), std::nullopt);
  // Of the "families" rows only "fam" is sound, and the damaged ones neither count nor make the
  // read fail.
  auto families = store().table_lines("families");
  ASSERT_TRUE(families) << families.error().message;
  EXPECT_EQ(families->size(), 1u);
}

}  // namespace
}  // namespace quillex::store
