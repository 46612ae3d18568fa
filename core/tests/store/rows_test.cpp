#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/model.hpp"
#include "foundation/processors.hpp"
#include "model/table.hpp"
#include "model/web_address.hpp"
#include "store/fixture_base.hpp"
#include "store/schema_queries.hpp"
#include "store/store_fixture.hpp"

namespace quillex::model::schema {
namespace {

using store::testing::FixtureBase;
using store::testing::StoreTest;
using Texts = std::vector<std::string>;
using Rows = std::vector<std::pair<std::string, Texts>>;

constexpr std::string_view address = "https://www.example.com/some/path/";

Rows as_read(const std::vector<table::ListRow>& rows) {
  Rows out;
  for (const auto& row : rows) out.emplace_back(row.id, row.cells);
  return out;
}

// The rows sorted by card id: the store gives them in no particular order.
Rows sorted(const std::vector<table::ListRow>& rows) {
  Rows out = as_read(rows);
  std::sort(out.begin(), out.end());
  return out;
}

class CardRows : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    FixtureBase lines;
    lines.field("title", "F", "Title", "text")
        .field("tags", "F", "Tags", "tags")
        .field("site", "F", "Site", "url")
        .field("note", "F", "Note", "text")
        .field("unused", "F", "Unused", "text")
        .card("c1", "F", "2024-03-05T23:30:00.000Z")
        .card("c2", "F")
        .card("old", "F", "2024-01-01T00:00:00.000Z", "2024-02-01T00:00:00.000Z")
        .card("other", "G")
        .value("c1", "title", R"("Dune")")
        .value("old", "title", R"("Gone")")
        .value("other", "title", R"("Elsewhere")")
        .item("c1", "tags", "b", "b", 2)
        .item("c1", "tags", "a", "a", 1)
        .item("c2", "tags", "z", "unranked")
        .item("c2", "tags", "y", "ranked", 1)
        .value("c1", "site", '"' + std::string(address) + '"')
        .value("c1", "note", '"' + std::string(address) + '"')
        .value("c2", "site", "12");
    auto written = lines.write(store());
    ASSERT_TRUE(written) << written.error().message;
  }

  Field field(std::string_view id) {
    auto read = base::model::field_of(store(), id);
    EXPECT_TRUE(read && *read) << id;
    return read && *read ? **read : Field{};
  }

  // Takes 5,000 id numbers, so that the cards written next are numbered far from those before.
  void skip_numbers() {
    ASSERT_TRUE(
        store().db().run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 5000) "
                         "INSERT INTO uuid (uuid) SELECT 'filler' || i FROM k"));
  }

  Rows asked(std::string_view family, const std::vector<const Field*>& columns, const RowOptions& options) {
    auto read = rows_asked(store(), family, columns, options);
    EXPECT_TRUE(read) << read.error().message;
    return read ? sorted(*read) : Rows{};
  }
};

TEST_F(CardRows, OneCellPerColumn) {
  const Field title = field("title"), tags = field("tags"), site = field("site"), note = field("note"),
              unused = field("unused");
  Field stored_never = title;
  stored_never.id = "never";
  RowOptions options;
  options.created_column = 5;
  options.created_at_column = 6;
  const std::string shown = web_address::shown(address);
  ASSERT_NE(shown, address);
  EXPECT_EQ(asked("F", {&title, &tags, &site, &note, &unused, nullptr, nullptr, &stored_never}, options),
            (Rows{{"c1",
                   {"Dune", "a, b", shown, std::string(address), "",
                    table::created_cell_text("2024-03-05T23:30:00.000Z"), "2024-03-05T23:30:00.000Z", ""}},
                  {"c2", {"", "unranked, ranked", "12", "", "", "", "", ""}}}));

  // The trash alone; a position past the cells is ignored.
  RowOptions trashed;
  trashed.trashed = true;
  trashed.created_at_column = 1;
  trashed.created_column = 7;
  EXPECT_EQ(asked("F", {&title, nullptr}, trashed), (Rows{{"old", {"Gone", "2024-01-01T00:00:00.000Z"}}}));

  // A field shown in two columns fills both, whether the cells are read field by field or card by card.
  const Rows twice{{"c1", {"Dune", "a, b", "Dune", "a, b"}},
                   {"c2", {"", "unranked, ranked", "", "unranked, ranked"}}};
  EXPECT_EQ(asked("F", {&title, &tags, &title, &tags}, RowOptions{}), twice);
  RowOptions both;
  both.cards = Texts{"c1", "c2"};
  EXPECT_EQ(asked("F", {&title, &tags, &title, &tags}, both), twice);

  auto short_form = rows(store(), "F", std::vector<Field>{tags, title});
  ASSERT_TRUE(short_form);
  EXPECT_EQ(sorted(*short_form), (Rows{{"c1", {"a, b", "Dune"}}, {"c2", {"unranked, ranked", ""}}}));
}

TEST_F(CardRows, OnlyTheCardsAsked) {
  const Field title = field("title"), tags = field("tags");
  RowOptions some;
  some.cards = Texts{"c2", "other", "never"};
  EXPECT_EQ(asked("F", {&tags, &title}, some), (Rows{{"c2", {"unranked, ranked", ""}}}));
  some.cards = Texts{};
  EXPECT_EQ(asked("F", {&tags, &title}, some), Rows{});
  some.cards = Texts{"c1"};
  EXPECT_EQ(asked("never", {&tags}, some), Rows{});
  EXPECT_EQ(asked("never", {&tags}, RowOptions{}), Rows{});
}

TEST_F(CardRows, FieldTextsByCard) {
  auto texts = [&](std::string_view id, bool trashed) {
    auto read = field_texts(store(), "F", field(id), trashed);
    EXPECT_TRUE(read);
    return read ? sorted(*read) : Rows{};
  };
  EXPECT_EQ(texts("tags", false), (Rows{{"c1", {"a", "b"}}, {"c2", {"unranked", "ranked"}}}));
  EXPECT_EQ(texts("title", false), (Rows{{"c1", {"Dune"}}, {"c2", {""}}}));
  EXPECT_EQ(texts("title", true), (Rows{{"old", {"Gone"}}}));
  Field never = field("tags");
  never.id = "never";
  auto none = field_texts(store(), "F", never, false);
  ASSERT_TRUE(none);
  EXPECT_EQ(sorted(*none), (Rows{{"c1", {}}, {"c2", {}}}));
}

// A cell joining a card's elements by ", " splits back into them unless one of the field's elements is empty
// or holds ", ".
TEST_F(CardRows, ElementsSplitBackUnlessOneIsEmptyOrHoldsTheJoint) {
  EXPECT_EQ(elements_split_back(store(), "tags"), true);
  EXPECT_EQ(elements_split_back(store(), "never"), true);
  const std::pair<std::string_view, bool> cases[] = {{"a,b", true},   {" a ,", true}, {",", true},
                                                     {"x, y", false}, {"", false},    {" , ", false}};
  for (const auto& [text, splits] : cases) {
    FixtureBase lines;
    lines.item("c2", "tags", "k", text);
    ASSERT_TRUE(lines.write(store()));
    EXPECT_EQ(elements_split_back(store(), "tags"), splits) << text;
  }
}

// The elements of a card come in rank order, neither in the order of their texts nor of their keys: no
// rank first, then by rank (negative and fractional ones too), equal ranks by text.
TEST_F(CardRows, ElementsInRankOrder) {
  FixtureBase lines;
  lines.card("r1", "R")
      .card("r2", "R")
      .item("r1", "tags", "a", "zeta", 1)
      .item("r1", "tags", "b", "alpha", 2.5)
      .item("r1", "tags", "c", "mid", 1.5)
      .item("r1", "tags", "d", "first", -3)
      .item("r1", "tags", "e", "none")
      .item("r2", "tags", "a", "tie b", 1)
      .item("r2", "tags", "b", "tie a", 1)
      .item("r2", "tags", "c", "low", 0);
  ASSERT_TRUE(lines.write(store()));
  const Field tags = field("tags");
  const Rows joined{{"r1", {"none, first, zeta, mid, alpha"}}, {"r2", {"low, tie a, tie b"}}};
  EXPECT_EQ(asked("R", {&tags}, RowOptions{}), joined);
  RowOptions chosen;
  chosen.cards = Texts{"r2"};
  EXPECT_EQ(asked("R", {&tags}, chosen), (Rows{joined[1]}));
  auto texts = field_texts(store(), "R", tags, false);
  ASSERT_TRUE(texts);
  EXPECT_EQ(sorted(*texts),
            (Rows{{"r1", {"none", "first", "zeta", "mid", "alpha"}}, {"r2", {"low", "tie a", "tie b"}}}));
}

// Cards numbered far apart are found as well as neighbours.
TEST_F(CardRows, CardsFarApartInTheNumbering) {
  FixtureBase first;
  first.card("x1", "W").value("x1", "title", R"("first")").item("x1", "tags", "t", "one");
  ASSERT_TRUE(first.write(store()));
  skip_numbers();
  FixtureBase second;
  second.card("x2", "W").value("x2", "title", R"("second")").item("x2", "tags", "t", "two");
  ASSERT_TRUE(second.write(store()));
  ASSERT_GT(*store().known_number("x2") - *store().known_number("x1"), 5000);

  const Field title = field("title"), tags = field("tags");
  EXPECT_EQ(asked("W", {&title, &tags}, RowOptions{}),
            (Rows{{"x1", {"first", "one"}}, {"x2", {"second", "two"}}}));
  auto texts = field_texts(store(), "W", tags, false);
  ASSERT_TRUE(texts);
  EXPECT_EQ(sorted(*texts), (Rows{{"x1", {"one"}}, {"x2", {"two"}}}));
}

// A large base is read on several connections at once, each column's cells on one of them: the rows are
// the same, in the same order, as those read on the store's connection alone.
TEST_F(CardRows, SharedReadsGiveTheRowsOfOneConnection) {
  FixtureBase lines;
  lines.field("count", "F", "Count", "number").field("far", "W", "Far", "text");
  const Texts kinds{R"("text")", "12", "1.5", "[1,2]", R"({"a":1})", "true", R"(["x","y"])", "null"};
  for (int k = 0; k < 90; ++k) {
    const std::string card = "m" + std::to_string(k);
    lines.card(card, "F",
               k % 3 == 0 ? std::optional<std::string_view>("2024-03-05T23:30:00.000Z") : std::nullopt);
    if (k % 4 != 0) lines.value(card, "title", kinds[k % kinds.size()]);
    if (k % 5 != 0) lines.value(card, "count", std::to_string(k));
    if (k % 2 == 0) lines.value(card, "site", R"("https://example.com/)" + std::to_string(k) + R"(/")");
    for (int e = 0; e < k % 4; ++e)
      lines.item(card, "tags", "e" + std::to_string(e), "t" + std::to_string((k * 7 + e) % 5),
                 e == 1 ? std::nullopt : std::optional<double>(k % 3 - e));
  }
  lines.card("w1", "W").value("w1", "far", R"("near")");
  ASSERT_TRUE(lines.write(store()));
  skip_numbers();
  FixtureBase later;
  later.card("w2", "W").value("w2", "far", R"("far")").item("w2", "tags", "t", "two");
  ASSERT_TRUE(later.write(store()));

  const Field title = field("title"), tags = field("tags"), site = field("site"), note = field("note"),
              count = field("count"), far = field("far");
  RowOptions created;
  created.created_column = 1;
  created.created_at_column = 5;
  RowOptions trashed;
  trashed.trashed = true;
  // A choice of cards, many enough to be read in shares of their numbers on the shared connections: out of
  // order, one of them twice, with a card of another family, one in the trash and an unknown id.
  RowOptions chosen = created;
  chosen.cards = Texts{"nobody", "old", "other", "c2", "m7", "w2"};
  for (int k = 89; k > 0; k -= 3) chosen.cards->push_back("m" + std::to_string(k));
  chosen.cards->push_back("m7");
  RowOptions chosen_trashed = chosen;
  chosen_trashed.trashed = true;
  const struct {
    std::string_view family;
    std::vector<const Field*> columns;
    RowOptions options;
  } cases[] = {
      {"F", {&title, nullptr, &tags, &site, &note, nullptr, &count}, created},
      {"F", {&tags, &title, &tags, &title}, {}},
      {"F", {&count, &site}, {}},
      {"F", {&tags}, {}},
      {"F", {}, created},
      {"F", {&title, &tags}, trashed},
      {"W", {&far, &tags, &title}, {}},
      {"F", {&title, nullptr, &tags, &site, &note, nullptr, &count}, chosen},
      {"F", {&tags, &title, &tags}, chosen_trashed},
      {"W", {&far, &tags, &title}, chosen},
  };
  for (const auto& one : cases) {
    store().set_shared_reads_from(std::numeric_limits<std::int64_t>::max());
    auto alone = rows_asked(store(), one.family, one.columns, one.options);
    store().set_shared_reads_from(0);
    auto shared = rows_asked(store(), one.family, one.columns, one.options);
    ASSERT_TRUE(alone && shared);
    EXPECT_FALSE(alone->empty());
    EXPECT_EQ(as_read(*shared), as_read(*alone)) << one.family << " " << one.columns.size();
  }
  // A field's elements to group by, read in parts of the numbers on those connections.
  store().set_shared_reads_from(std::numeric_limits<std::int64_t>::max());
  auto alone = field_texts(store(), "F", tags, false);
  store().set_shared_reads_from(0);
  auto shared = field_texts(store(), "F", tags, false);
  ASSERT_TRUE(alone && shared);
  EXPECT_EQ(as_read(*shared), as_read(*alone));
}

// A family's cards numbered in order with a few holes (other ids given between them) find their rows by the
// holes, one numbered with more holes by a table of every number: the same cells either way, however they
// are read, cards trashed or of another family in the holes included.
TEST_F(CardRows, CardsNumberedWithAFewHolesGiveTheRowsOfATableOfEveryNumber) {
  const auto write = [&](const std::string& family, int first, int last) {
    FixtureBase lines;
    for (int k = first; k < last; ++k) {
      const std::string card = family + std::to_string(k);
      lines.card(card, family, "2024-03-05T23:30:00.000Z");
      if (k % 3 != 0) lines.value(card, family + "t", R"("t)" + std::to_string(k) + '"');
      for (int e = 0; e < k % 3; ++e)
        lines.item(card, family + "g", "e" + std::to_string(e), "g" + std::to_string(e));
    }
    ASSERT_TRUE(lines.write(store()));
  };
  for (const std::string family : {"R", "D"}) {
    FixtureBase fields;
    fields.field(family + "t", family, "Title", "text").field(family + "g", family, "Tags", "tags");
    ASSERT_TRUE(fields.write(store()));
  }
  write("R", 0, 10);
  write("D", 0, 10);
  FixtureBase between;
  between.card("elsewhere", "G").card("gone", "R", std::nullopt, "2024-02-01T00:00:00.000Z");
  ASSERT_TRUE(between.write(store()));
  write("R", 10, 20);
  // More holes than the cards' rows are found by.
  ASSERT_TRUE(
      store().db().run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 70) "
                       "INSERT INTO uuid (uuid) SELECT 'gap' || i FROM k"));
  write("D", 10, 20);
  using CellReads = RowOptions::CellReads;
  for (CellReads way : {CellReads::Walks, CellReads::ByField, CellReads::ByRows}) {
    RowOptions options;
    options.cell_reads = way;
    const Field rt = field("Rt"), rg = field("Rg"), dt = field("Dt"), dg = field("Dg");
    Rows few = asked("R", {&rt, &rg}, options), many = asked("D", {&dt, &dg}, options);
    for (auto& [id, cells] : few) id[0] = 'D';
    EXPECT_EQ(few, many);
    EXPECT_EQ(few.size(), 20u);
  }
}

// A whole family read by a store whose maps are read on demand takes its ids with its cards and has the maps
// take them, the other ids read meanwhile where a processor is left beside the shared connections: the rows
// of a store whose maps were whole, on shared connections or on its own, a card whose id is not UTF-8 passed
// over by both, and the maps of the other store once it is done (or once asked, where no processor was left
// for them).
TEST_F(CardRows, AWholeFamilyReadBeforeTheMapsReadsThemMeanwhile) {
  FixtureBase lines;
  for (int k = 0; k < 40; ++k) {
    const std::string card = "w" + std::to_string(k);
    lines.card(card, "F", "2024-03-05T23:30:00.000Z").value(card, "title", R"("t)" + std::to_string(k) + '"');
    if (k % 3 == 0) lines.item(card, "tags", "e", "x" + std::to_string(k));
  }
  ASSERT_TRUE(lines.write(store()));
  ASSERT_TRUE(
      store().db().execute("INSERT INTO uuid (uuid) VALUES (CAST(x'c3' AS TEXT));"
                           "INSERT INTO card (n, family, created, at, by) SELECT (SELECT max(n) FROM uuid), "
                           "family, created, at, by "
                           "FROM card WHERE n = (SELECT n FROM uuid WHERE uuid = 'c1')"));
  const Field title = field("title"), tags = field("tags");
  RowOptions created;
  created.created_column = 1;
  created.created_at_column = 3;
  const std::vector<const Field*> columns{&title, nullptr, &tags, nullptr};
  const Rows whole = asked("F", columns, created);
  ASSERT_EQ(
      count("SELECT count(*) FROM card WHERE trashed IS NULL AND family = (SELECT family FROM card WHERE n "
            "= (SELECT n FROM uuid WHERE uuid = 'c1'))"),
      43);
  ASSERT_EQ(whole.size(), 42u);
  ASSERT_TRUE(store().read_numbers());
  for (const std::int64_t shared_from : {std::int64_t{0}, std::numeric_limits<std::int64_t>::max()}) {
    auto db = store::sqlite::Database::open(path());
    ASSERT_TRUE(db);
    auto opened =
        store::CollectionStore::open_at(std::move(*db), false, store::CollectionStore::Numbers::on_demand);
    ASSERT_TRUE(opened) << opened.error().message;
    opened->set_shared_reads_from(shared_from);
    ASSERT_FALSE(opened->numbers_whole());
    auto read = rows_asked(*opened, "F", columns, created);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(sorted(*read), whole) << shared_from;
    const std::size_t processors = foundation::processors();
    const bool beside = processors > std::min(store::CollectionStore::most_reading_connections, processors);
    EXPECT_EQ(opened->numbers_whole(), shared_from != 0 || beside) << shared_from;
    ASSERT_TRUE(opened->read_numbers());
    EXPECT_EQ(opened->known_numbers(), store().known_numbers());
    EXPECT_EQ(opened->known_number("w7"), store().known_number("w7"));
    // The maps took the family's pairs from its cards and read the other ids: each number answers alike.
    const std::int64_t highest = count("SELECT max(n) FROM uuid");
    for (std::int64_t n = 0; n <= highest + 1; ++n) EXPECT_EQ(opened->uuid(n), store().uuid(n)) << n;
  }
}

// The cells are the same whichever way they are read: each table walked over the cards' numbers, each shown
// field alone (values through the index of their field, elements through the key of each card), or as the
// rows each way would read settle it, for a few of many fields as for all of them.
TEST_F(CardRows, EachWayOfReadingTheCellsGivesTheSameRows) {
  FixtureBase lines;
  lines.field("genres", "F", "Genres", "tags");
  for (int f = 0; f < 12; ++f) lines.field("extra" + std::to_string(f), "F", "Extra", "text");
  for (int k = 0; k < 300; ++k) {
    const std::string card = "e" + std::to_string(k);
    lines.card(card, "F");
    if (k % 3 != 0) lines.value(card, "title", R"("t)" + std::to_string(k) + R"(")");
    if (k % 2 == 0) lines.value(card, "site", R"("https://example.com/)" + std::to_string(k) + R"(/")");
    for (int f = 0; f < 12; ++f) lines.value(card, "extra" + std::to_string(f), std::to_string(k * f));
    for (int e = 0; e < k % 3; ++e)
      lines.item(card, "tags", "e" + std::to_string(e), "t" + std::to_string((k + e) % 4),
                 e == 1 ? std::nullopt : std::optional<double>(2 - e));
    for (int e = 0; e < 8; ++e)
      lines.item(card, "genres", "g" + std::to_string(e), "g" + std::to_string((k * 5 + e) % 7),
                 std::optional<double>((e * 3) % 8));
  }
  ASSERT_TRUE(lines.write(store()));

  const Field title = field("title"), tags = field("tags"), genres = field("genres"), site = field("site");
  // Ranks of each kind a base may hold besides numbers and none (texts, bytes, an infinity), mixed within
  // the cards of two tags: a walk reads them from the row in place, the whole reading of a field from cells.
  const auto tags_number = store().known_number(tags.id);
  ASSERT_TRUE(tags_number);
  ASSERT_TRUE(store().db().execute(
      "UPDATE item SET rank = CASE (card + unicode(substr(fp, 2))) % 5 WHEN 0 THEN 'r' || (card % 3) "
      "WHEN 1 THEN CAST('b' || (card % 2) AS BLOB) WHEN 2 THEN 9e999 WHEN 3 THEN NULL ELSE rank END "
      "WHERE field = " +
      std::to_string(*tags_number)));
  std::vector<Field> extras;
  for (int f = 0; f < 12; ++f) extras.push_back(field("extra" + std::to_string(f)));
  std::vector<const Field*> all{&title, &tags, &genres, &site};
  for (const Field& extra : extras) all.push_back(&extra);
  RowOptions created;
  created.created_column = 2;
  RowOptions apart;
  apart.elements_apart = true;
  const struct {
    std::vector<const Field*> columns;
    RowOptions options;
  } cases[] = {{{&title, &tags}, {}},
               {{&site, nullptr, &genres, &title}, created},
               {all, {}},
               {{&tags}, {}},
               {{&tags}, apart},
               {{&genres}, apart}};
  using CellReads = RowOptions::CellReads;
  for (const auto& one : cases) {
    std::vector<Rows> read;
    for (CellReads way : {CellReads::Walks, CellReads::ByField, CellReads::ByRows}) {
      RowOptions options = one.options;
      options.cell_reads = way;
      read.push_back(asked("F", one.columns, options));
    }
    ASSERT_EQ(read[0].size(), 302u);
    EXPECT_EQ(read[1], read[0]) << one.columns.size();
    EXPECT_EQ(read[2], read[0]) << one.columns.size();
  }
  auto ranked = elements_by_card(store(), *tags_number, false);
  ASSERT_TRUE(ranked);
  std::map<std::string, std::string, std::less<>> joined;
  for (const CardElement& element : *ranked) {
    std::string& cell = joined[std::string(store().uuid(element.card).value_or(""))];
    cell += cell.empty() ? element.text : ", " + element.text;
  }
  for (CellReads way : {CellReads::Walks, CellReads::ByField}) {
    RowOptions options;
    options.cell_reads = way;
    for (const auto& [id, cells] : asked("F", {&tags}, options)) {
      ASSERT_EQ(cells.size(), 1u);
      EXPECT_EQ(cells[0], joined[id]) << id;
    }
  }
  // The texts a card is grouped by, through the key of each card, are its elements through the index.
  auto texts = field_texts(store(), "F", genres, false);
  auto elements = elements_by_card(store(), *store().known_number(genres.id), false);
  ASSERT_TRUE(texts && elements);
  Rows by_index;
  for (const auto& row : *texts) {
    Texts of_card;
    for (const auto& element : *elements)
      if (store().uuid(element.card) == row.id) of_card.push_back(element.text);
    by_index.emplace_back(row.id, of_card);
  }
  EXPECT_EQ(sorted(*texts), (std::ranges::sort(by_index), by_index));

  const Rows some = asked("F", {&tags, &genres}, RowOptions{});
  const auto e4 = std::ranges::find(some, std::string("e4"), &Rows::value_type::first);
  ASSERT_NE(e4, some.end());
  EXPECT_EQ(e4->second, (Texts{"t0", "g6, g2, g5, g0, g3, g6, g1, g4"}));
}

// Another connection commits, over and over, a change that gives the first and last cards a new title and
// a card between them a new tag, each read on another connection: every read shows the three of one commit,
// whether a commit lands between two reads or during one.
TEST_F(CardRows, AWriteDuringTheReadNeverShowsHalf) {
  constexpr int cards = 3000;
  const auto card = [](int k) { return "m" + std::to_string(k); };
  FixtureBase lines;
  for (int k = 0; k < cards; ++k)
    lines.card(card(k), "F").value(card(k), "title", R"("v0")").item(card(k), "tags", "one", "v0");
  ASSERT_TRUE(lines.write(store()));
  const Field title = field("title"), tags = field("tags");

  auto writer = store::CollectionStore::open(path(), true);
  ASSERT_TRUE(writer);
  std::atomic<bool> stop = false;
  std::thread writing([&] {
    for (int version = 1; !stop && version < 1000; ++version) {
      const std::string text = "v" + std::to_string(version);
      FixtureBase change;
      change.value(card(0), "title", '"' + text + '"')
          .value(card(cards - 1), "title", '"' + text + '"')
          .item(card(cards / 2), "tags", "one", text);
      if (!change.write(*writer)) break;
      // A pause lets the reader's lock in between two commits.
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  std::set<std::string> seen;
  for (int reads = 0; reads < 40; ++reads) {
    // Every other read on the store's connection alone.
    store().set_shared_reads_from(reads % 2 == 0 ? 0 : std::numeric_limits<std::int64_t>::max());
    auto read = rows_asked(store(), "F", std::vector<const Field*>{&title, &tags}, RowOptions{});
    ASSERT_TRUE(read) << read.error().message;
    std::map<std::string, std::string> shown;
    for (const auto& row : *read) shown[row.id] = row.id == card(cards / 2) ? row.cells[1] : row.cells[0];
    EXPECT_EQ(shown[card(0)], shown[card(cards - 1)]) << "read " << reads;
    EXPECT_EQ(shown[card(0)], shown[card(cards / 2)]) << "read " << reads;
    seen.insert(shown[card(0)]);
  }
  stop = true;
  writing.join();
  EXPECT_GT(seen.size(), 1U);
}

// While another connection holds the base for writing, the rows are read all the same, without what it has
// not committed.
TEST_F(CardRows, ReadWhileAnotherConnectionWrites) {
  store().set_shared_reads_from(0);
  const Field title = field("title");
  auto other = store::sqlite::Database::open(path());
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->execute("BEGIN IMMEDIATE"));
  ASSERT_TRUE(other->run("UPDATE val SET v = 'Held' WHERE card = ?", {*store().known_number("c1")}));
  const Rows committed{{"c1", {"Dune"}}, {"c2", {""}}};
  EXPECT_EQ(asked("F", {&title}, RowOptions{}), committed);
  // A choice read in shares, all of them then on the store's connection.
  RowOptions chosen;
  chosen.cards = Texts{"c2", "c1"};
  EXPECT_EQ(asked("F", {&title}, chosen), committed);
  ASSERT_TRUE(other->execute("COMMIT"));
  EXPECT_EQ(asked("F", {&title}, RowOptions{}), (Rows{{"c1", {"Held"}}, {"c2", {""}}}));
}

}  // namespace
}  // namespace quillex::model::schema
