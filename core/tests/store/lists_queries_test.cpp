/*
 * Checks the read queries over cards, lists, folders and layouts against a small base written
 * before each test. The fixture seeds two families with live and trashed cards, then adds by hand
 * a card whose family cannot be named, so that each query has rows to leave out as well as rows to
 * return. Lists are parsed from JSON and handed to `cards_of`, which yields card ids in order.
 * Unknown ids are expected to give an empty or zero success, not an error. One test opens a base
 * of its own with nothing in it.
 */
#include "store/lists_queries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/fixture_base.hpp"
#include "store/store_fixture.hpp"

namespace quillex::model::lists {
namespace {

using store::testing::FixtureBase;
using store::testing::js;
using store::testing::StoreTest;
using Texts = std::vector<std::string>;

class ListQueries : public StoreTest {
 protected:
  void SetUp() override {
    // The base fixture has to be set up first, since the lines below are written through
    // `store()`.
    StoreTest::SetUp();
    FixtureBase lines;
    // c3 and c4 carry a date as fourth argument and are the trashed ones, one in each family. c4
    // repeats the title "Dune", so a query that forgot to leave out trashed cards would return it
    // beside c1. c5 holds no values at all and joins L without a rank.
    lines.family("F", "Books")
        .family("G", "Films")
        .field("title", "F", "Title", "text")
        .field("tags", "F", "Tags", "tags")
        .field("year", "F", "Year", "number")
        .field("odd", "F", "Odd", "rating")
        .card("c1", "F")
        .card("c2", "F")
        .card("c3", "G", std::nullopt, "2024-02-01T00:00:00.000Z")
        .card("c4", "F", std::nullopt, "2024-02-01T00:00:00.000Z")
        .card("c5", "G")
        .value("c1", "title", R"("Dune")")
        .value("c1", "year", "1965")
        .item("c1", "tags", "b", "sf", 2)
        .item("c1", "tags", "a", "classic", 1)
        .value("c2", "title", R"("Emma")")
        .value("c2", "year", "1815")
        .value("c4", "title", R"("Dune")")
        .value("c1", "odd", "5")
        .member("L", "c1", 2)
        .member("L", "c2", 1)
        .member("L", "c4", 0)
        .member("L", "c5");
    auto written = lines.write(store());
    ASSERT_TRUE(written) << written.error().message;
    // A card whose family has no identifier, as another program might leave it; it belongs to L.
    // Written on the store's own connection behind its back: no other connection's commit tells it, so its
    // numbers are read again whole.
    ASSERT_TRUE(store().db().run("INSERT INTO uuid (uuid) VALUES ('orphan')"));
    // The maps must be dropped here: reading them again checks for commits from elsewhere, finds
    // none, and would leave "orphan" unknown.
    store().forget_numbers();
    ASSERT_TRUE(store().known_number("orphan"));
    const auto orphan = *store().known_number("orphan");
    // No identifier row has the number 999999, so the card exists while its family cannot be
    // turned back into text.
    ASSERT_TRUE(store().db().run("INSERT INTO card (n, family, at, by) VALUES (?, 999999, 0, 1)", {orphan}));
    ASSERT_TRUE(store().db().run("INSERT INTO member (list, card, rank, at, by) VALUES (?, ?, 3, 0, 1)",
                                 {*store().known_number("L"), orphan}));
  }

  // Reads the cards of a list whose id is "S" whatever its name. A failed read becomes a text that
  // no card id equals, so the caller's comparison fails too.
  Texts shown(std::string_view line) {
    auto list = CardList::from_line("S", js(line));
    EXPECT_TRUE(list) << line;
    auto read = cards_of(store(), *list, "2024-05-01");
    EXPECT_TRUE(read) << read.error().message;
    return read ? *read : Texts{"(failed)"};
  }
};

TEST_F(ListQueries, CountsAndFamiliesOfCards) {
  auto count = card_count(store());
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 4);  // c1, c2, c5 and the orphan
  // The families add up to 3 while the total is 4, because the orphan counts as a card but belongs
  // to neither. c4 is trashed and does not count for F.
  for (auto [family, expected] : {std::pair{"F", 2}, {"G", 1}, {"never", 0}}) {
    auto of_family = card_count_of_family(store(), family);
    ASSERT_TRUE(of_family);
    EXPECT_EQ(*of_family, expected) << family;
  }

  // A trashed card still gives its family, so c3 brings in G, and the unknown id adds nothing. The
  // members are sorted before comparing, so their order in the set does not matter.
  auto families = families_of(store(), Texts{"c2", "c1", "never", "c3"});
  ASSERT_TRUE(families);
  Texts members(families->begin(), families->end());
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (Texts{"F", "G"}));
  auto one = families_of(store(), Texts{"c1", "c2", "never"});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->members(), Texts{"F"});

  auto of_trashed = family_of(store(), "c3");
  ASSERT_TRUE(of_trashed);
  EXPECT_EQ(*of_trashed, "G");
  // Two different reasons for having no family, an unknown card and a family number without
  // identifier, both read as a success holding nothing.
  for (auto card : {"never", "orphan"}) {
    auto none = family_of(store(), card);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::nullopt) << card;
  }

  auto trashed = trashed_cards(store());
  ASSERT_TRUE(trashed);
  EXPECT_EQ(*trashed, (Texts{"c3", "c4"}));
}

TEST(ListQueriesEmpty, AnEmptyBase) {
  quillex::testing::TempDir dir;
  auto store = store::CollectionStore::open((dir / "b.quillex").string(), false);
  ASSERT_TRUE(store);
  // Comparing the result itself with 0 also fails if the query returned an error.
  EXPECT_EQ(card_count(*store), 0);
  EXPECT_EQ(trashed_cards(*store), Texts{});
  auto families = families_of(*store, Texts{"a", "b"});
  ASSERT_TRUE(families);
  EXPECT_TRUE(families->empty());
}

TEST_F(ListQueries, ListsAndFoldersInTheirOrder) {
  FixtureBase lines;
  // Entered out of order to exercise each key in turn: l1 comes first by rank 0.5 despite its name
  // "z", l2 and l3 tie at rank 1 and go by name, x0 and x1 tie on both and go by id. The nameless
  // list has the lowest rank and would lead, but is left out.
  lines.line("lists", "l3", {{"name", json::Value("b")}, {"rank", json::Value(1)}})
      .line("lists", "l2", {{"name", json::Value("a")}, {"rank", json::Value(1)}})
      .line("lists", "l1", {{"name", json::Value("z")}, {"rank", json::Value(0.5)}})
      .line("lists", "x1", {{"name", json::Value("Same")}, {"rank", json::Value(2)}})
      .line("lists", "x0", {{"name", json::Value("Same")}, {"rank", json::Value(2)}})
      .line("lists", "nameless", {{"rank", json::Value(0)}})
      .line("folders", "d2", {{"name", json::Value("b")}})
      .line("folders", "d1", {{"name", json::Value("a")}, {"folderId", json::Value("d2")}});
  ASSERT_TRUE(lines.write(store()));
  auto read = lists(store());
  ASSERT_TRUE(read);
  Texts ids;
  for (const auto& list : *read) ids.push_back(list.id);
  EXPECT_EQ(ids, (Texts{"l1", "l2", "l3", "x0", "x1"}));
  auto in_folders = folders(store());
  ASSERT_TRUE(in_folders);
  ASSERT_EQ(in_folders->size(), 2u);
  EXPECT_EQ((*in_folders)[0].id, "d1");
  EXPECT_EQ((*in_folders)[0].folder_id, "d2");
}

TEST_F(ListQueries, LayoutsThatCanBeDrawn) {
  // Builds a layout with one tab and one item, varying just the two numbers whose limits are
  // tested: (4, 2) gives 4 columns and an item of height 2.
  auto layout_line = [](int columns, int h) {
    return *js(R"({"columns":)" + std::to_string(columns) +
               R"(,"tabs":[{"title":"","items":[{"field":"title",)" + R"("x":0,"y":0,"w":1,"h":)" +
               std::to_string(h) + "}]}]}")
                .as_object();
  };
  FixtureBase lines;
  // The limit is inclusive for both numbers: 100 is drawn, 101 columns or a height of 101 is not.
  // A compact layout is found under the family id followed by ".compact".
  lines.line("layouts", "F", layout_line(100, 100))
      .line("layouts", "G.compact", layout_line(4, 2))
      .line("layouts", "wide", layout_line(101, 1))
      .line("layouts", "tall", layout_line(12, 101))
      .line("layouts", "neither", {{"familyId", json::Value("neither")}});
  ASSERT_TRUE(lines.write(store()));
  using model::layout::Kind;
  auto at_limits = layout(store(), "F", Kind::Wide);
  // The outer test is that the read succeeded, the inner one that a layout was found.
  ASSERT_TRUE(at_limits && *at_limits);
  EXPECT_EQ((*at_limits)->columns, 100);
  EXPECT_EQ((*at_limits)->tabs.at(0).items.at(0).h, 100);
  auto compact = layout(store(), "G", Kind::Compact);
  ASSERT_TRUE(compact && *compact);
  EXPECT_EQ((*compact)->columns, 4);
  // One kind never stands in for the other: F has no compact layout and G no wide one. Layouts
  // beyond the limits, without columns or tabs, or not stored at all read as none, without an
  // error.
  for (auto [family, kind] : {std::pair{"F", Kind::Compact},
                              {"G", Kind::Wide},
                              {"wide", Kind::Wide},
                              {"tall", Kind::Wide},
                              {"neither", Kind::Wide},
                              {"never", Kind::Wide}}) {
    auto none = layout(store(), family, kind);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none) << family << " " << Kind(kind).name();
  }
}

TEST_F(ListQueries, CardsOfASimpleList) {
  // The trashed card and the orphan are left out; the others by rank.
  EXPECT_EQ(shown(R"({"name":"L","kind":"simple"})"), Texts{});  // the line's id is "S"
  // Membership goes by the list's id and not its name, so the same line read as "L" now finds
  // members.
  auto list = CardList::from_line("L", js(R"({"name":"L","kind":"simple"})"));
  ASSERT_TRUE(list);
  auto read = cards_of(store(), *list, "2024-05-01");
  ASSERT_TRUE(read);
  // c5, entered without a rank, comes before c2 at 1 and c1 at 2. c4 at 0 and the orphan at 3
  // would have been first and last.
  EXPECT_EQ(*read, (Texts{"c5", "c2", "c1"}));
}

TEST_F(ListQueries, CardsOfASmartList) {
  struct Case {
    std::string_view line;
    Texts cards;
  };
  // Without "families" a list takes cards of all families, while an empty array takes none. When
  // all conditions are dropped, the list falls back to its whole family, even under "any". Text is
  // matched without regard to case, as "dune" finds "Dune". Without "match" all conditions must
  // hold: 1815 lies between 1800 and 1900, but 1965 passes just the first, so c1 is left out.
  const Case cases[] = {
      {R"({"name":"all"})", {"c1", "c2", "c5"}},
      {R"({"name":"none","families":[]})", {}},
      {R"({"name":"F","families":["F"]})", {"c1", "c2"}},
      // Conditions on a missing field and on a field of no known type are dropped.
      {R"({"name":"dropped","families":["F"],"match":"any","conditions":[
          {"field":"gone","op":"is","value":"x"},{"field":"odd","op":"is","value":"x"}]})",
       {"c1", "c2"}},
      {R"({"name":"both","match":"all","conditions":[
          {"field":"title","op":"contains","value":"dune"},{"field":"year","op":"gt","value":1900}]})",
       {"c1"}},
      {R"({"name":"either","match":"any","conditions":[
          {"field":"tags","op":"has","value":"classic"},{"field":"title","op":"is","value":"Emma"}]})",
       {"c1", "c2"}},
      {R"({"name":"one field twice","conditions":[
          {"field":"year","op":"gt","value":1800},{"field":"year","op":"lt","value":1900}]})",
       {"c2"}},
      {R"({"name":"no tags","conditions":[{"field":"tags","op":"has","value":"sf"}]})", {"c1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.line), c.cards) << c.line;
}

}  // namespace
}  // namespace quillex::model::lists
