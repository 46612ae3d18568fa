#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/model.hpp"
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

// The rows sorted by card id: the store gives them in no particular order.
Rows sorted(const std::vector<table::ListRow>& rows) {
  Rows out;
  for (const auto& row : rows) out.emplace_back(row.id, row.cells);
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
  ASSERT_TRUE(
      store().db().run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 5000) "
                       "INSERT INTO uuid (uuid) SELECT 'filler' || i FROM k"));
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

}  // namespace
}  // namespace quillex::model::schema
