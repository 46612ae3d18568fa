/*
 * Checks how a layout is read from a JSON line and written back: what counts as a layout, how
 * numbers are brought into range, which items stay, and how the nested tree form becomes a grid.
 * Reading also settles each tab, so expected items may stand higher than the line puts them. The
 * tests of nested nodes build or read Nested values directly, and the writing tests send the
 * result of line() back through from_line, expecting the same layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "layout_support.hpp"

using namespace layout_testing;
using quillex::json::Value;
using quillex::model::layout::Nested;
using quillex::model::layout::NestedTab;

namespace {

// The one item of the one tab of a line holding that item on 12 columns.
Item only_item(std::string_view item) {
  // The columns are given as 12, so the clamped positions and widths in the callers' tables are
  // reckoned against 12.
  const auto layout = read(R"({"columns":12,"tabs":[{"items":[)" + std::string(item) + "]}]}");
  if (!layout || layout->tabs.size() != 1 || layout->tabs[0].items.size() != 1) {
    ADD_FAILURE() << "no single item from " << item;
    // ADD_FAILURE records the failure but does not leave the function, so the caller still needs
    // an Item to compare.
    return {};
  }
  return layout->tabs[0].items[0];
}

// A hex escape runs on for as long as hex digits follow. The t ends it here; a letter from a to f
// in its place would be swallowed into the escape.
const char* const kNfc = "\xC3\xA9t\xC3\xA9";    // "été" composed
const char* const kNfd = "e\xCC\x81te\xCC\x81";  // the same, decomposed

}  // namespace

// A tab counts only as an object with an items array, or with a children array under root. A title
// alone is not enough, and neither are items given as an object or a string.
TEST(LayoutLine, WhatHoldsNoTabReadsAsNoLayout) {
  for (const char* text : {
           "{}",
           "[]",
           R"("tabs")",
           "12",
           "null",
           R"({"columns":12})",
           R"({"tabs":[]})",
           R"({"tabs":[1,"a",null,[],{}]})",
           R"({"tabs":[{"title":"T"},{"items":{}},{"items":"x"}]})",
           R"({"tabs":{"items":[]},"root":{}})",
           R"({"tabs":5,"root":{"tabs":3}})",
           R"({"root":[]})",
           R"({"root":{"tabs":[]}})",
           R"({"root":{"tabs":[{"title":"no children"},7]}})",
       }) {
    EXPECT_FALSE(read(text)) << text;
  }
}

// A missing key, a value that is no number and a number below 1 all give 12. Fractions are cut
// before that test, so 0.5 becomes 0 and then 12, while 3.9 becomes 3. Large numbers stop at
// 2147483647.
TEST(LayoutLine, ColumnsAreAWholeNumberOfAtLeastOne) {
  const struct {
    const char* columns;
    std::int64_t expected;
  } cases[] = {
      {nullptr, 12},
      {"0", 12},
      {"-4", 12},
      {R"("12")", 12},
      {"0.5", 12},
      {"true", 12},
      {"1", 1},
      {"3.9", 3},
      {"7", 7},
      {"100", 100},
      {"2147483647", 2147483647},
      {"1e12", 2147483647},
  };
  for (const auto& c : cases) {
    // A null entry leaves the columns key out altogether. The single tab with an empty items array
    // is enough to make the line a layout.
    const std::string text = std::string("{") +
                             (c.columns ? std::string(R"("columns":)") + c.columns + "," : "") +
                             R"("tabs":[{"items":[]}]})";
    const auto layout = read(text);
    ASSERT_TRUE(layout) << text;
    EXPECT_EQ(layout->columns, c.expected) << text;
  }
  // Numbers built in memory as whole numbers of either sign are read alike.
  for (const auto& [columns, expected] :
       std::vector<std::pair<Value, std::int64_t>>{{Value(std::uint64_t{18446744073709551615u}), 2147483647},
                                                   {Value(std::int64_t{-3}), 12},
                                                   {Value(std::uint64_t{0}), 12},
                                                   {Value(std::int64_t{5}), 5}}) {
    // The largest unsigned value would turn into -1 if it were simply cast to a signed number, and
    // would then read as 12; the expected 2147483647 shows that it is capped instead.
    const Value line = quillex::json::object(
        {{"columns", columns}, {"tabs", quillex::json::array({parsed(R"({"items":[]})")})}});
    EXPECT_EQ(CardLayout::from_line(line)->columns, expected);
  }
}

// Missing or non-numeric values become x 0, w 1 and h 1. The width is limited before x is pulled
// back: x 11 w 4 gives 12 - 4 = 8, and x 5 w 50 gives w 12 at x 0. A y of 9 ends as 0 because a
// lone item rises to the top when the tab is settled. Height has no grid limit, only the cap of
// 2147483647.
TEST(LayoutLine, PositionsAndSizesAreDefaultedClampedAndTruncated) {
  const struct {
    const char* item;
    std::int64_t x, y, w, h;
  } cases[] = {
      {R"({"field":"a"})", 0, 0, 1, 1},
      {R"({"field":"a","x":-3,"w":4})", 0, 0, 4, 1},
      {R"({"field":"a","w":0})", 0, 0, 1, 1},
      {R"({"field":"a","x":5,"w":50})", 0, 0, 12, 1},
      {R"({"field":"a","x":11,"w":4})", 8, 0, 4, 1},
      {R"({"field":"a","h":0})", 0, 0, 1, 1},
      {R"({"field":"a","y":-2,"h":3})", 0, 0, 1, 3},
      {R"({"field":"a","x":"3","w":null,"h":[2]})", 0, 0, 1, 1},
      {R"({"field":"a","x":3.7,"w":2.9,"h":-0.5})", 3, 0, 2, 1},
      {R"({"field":"a","x":-0.5,"w":1e300,"h":1e300})", 0, 0, 12, 2147483647},
      {R"({"field":"a","x":4,"y":9,"w":3,"h":2})", 4, 0, 3, 2},
  };
  for (const auto& c : cases) {
    const Item item = only_item(c.item);
    EXPECT_EQ(item, field("a", c.x, c.y, c.w, c.h)) << c.item;
  }
}

// A field that is a string wins over a section; a field of another type lets the section count.
// With neither as a string the entry is skipped, and an array among the items is not searched for
// items of its own.
TEST(LayoutLine, AnItemIsAFieldASectionTitleOrSkipped) {
  EXPECT_EQ(only_item(R"({"field":"a","section":"S","w":12})").content, Item::Content::field("a"));
  EXPECT_EQ(only_item(R"({"field":7,"section":"S","w":12})").content, Item::Content::section("S"));
  const auto layout = read(
      R"({"tabs":[{"items":[3,"a",{"x":0},{"field":null,"section":false},{"field":"b","x":2},[{"field":"c"}]]}]})");
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->tabs[0].items, std::vector<Item>{field("b", 2, 0, 1, 1)});
}

// The 7 is no object and vanishes, so four entries give three tabs. A title that is not a string
// reads as an empty one.
TEST(LayoutLine, TabsKeepTheirTitlesAndOrderAndEmptyOnesStay) {
  const auto layout = read(
      R"({"tabs":[{"items":[]},7,{"title":3,"items":[{"section":"S","w":12}]},{"title":"Notes","items":[]}]})");
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->tabs.size(), 3u);
  EXPECT_EQ(layout->tabs[0], (Tab{"", {}}));
  EXPECT_EQ(layout->tabs[1], (Tab{"", {section("S", 0, 0, 12, 1)}}));
  EXPECT_EQ(layout->tabs[2], (Tab{"Notes", {}}));
}

TEST(LayoutLine, AFieldStaysOncePerTabFirstInReadingOrder) {
  // The second copy of "a" stands higher, so it is the one that stays, wherever it is listed.
  const auto layout = read(std::string(R"({"tabs":[{"items":[)") +
                           R"({"field":"a","x":0,"y":1,"w":6},{"field":"a","x":6,"y":0,"w":6},)" +
                           R"({"field":"b","x":0,"y":0,"w":6},{"field":"b","x":6,"y":1,"w":6},)" +
                           R"({"section":"S","y":2,"w":6},{"section":"S","x":6,"y":2,"w":6},)" +
                           R"({"field":")" + kNfc + R"(","y":3,"w":6},{"field":")" + kNfd +
                           R"(","x":6,"y":3,"w":6}]},)" + R"({"items":[{"field":"a","w":12}]}]})");
  ASSERT_TRUE(layout);
  // Dropping the copies of "a" and "b" on row 1 leaves that row empty, so rows 2 and 3 rise to 1
  // and 2. The composed and decomposed names count as one field, and the copy further left stays.
  // Sections may repeat, and the other tab keeps its own "a". The survivors stay in list order:
  // "a" at x 6 still comes before "b" at x 0.
  EXPECT_EQ(layout->tabs[0].items,
            (std::vector<Item>{field("a", 6, 0, 6, 1), field("b", 0, 0, 6, 1), section("S", 0, 1, 6, 1),
                               section("S", 6, 1, 6, 1), field(kNfc, 0, 2, 6, 1)}));
  EXPECT_EQ(layout->tabs[1].items, std::vector<Item>{field("a", 0, 0, 12, 1)});
}

TEST(LayoutLine, TheGridFormWinsOverTheNestedForm) {
  const auto layout =
      read(R"({"tabs":[{"items":[{"field":"g","w":12}]}],"root":{"tabs":[{"children":[{"field":"n"}]}]}})");
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->tabs[0].items, std::vector<Item>{field("g", 0, 0, 12, 1)});
}

// The row's two children get 6 columns each, and "a" is made 2 high to match the column of "b" and
// "c" beside it, which puts "d" on row 2. A group without a children array gives nothing, and
// neither does a tab without one.
TEST(LayoutLine, TheNestedFormIsConvertedOnTwelveColumns) {
  const auto layout = read(R"({"columns":4,"root":{"tabs":[
    {"title":"Main","children":[
      {"group":"row","children":[{"field":"a"},{"group":"column","children":[{"field":"b"},{"field":"c"}]}]},
      {"field":"d"},
      {"group":"Row","children":[{"field":"e"},{"field":"f"}]},
      {"group":"row"},
      {"group":"row","children":[]},
      {"section":"S"}
    ]},
    {"children":[]},
    {"title":"skipped"}
  ]}})");
  ASSERT_TRUE(layout);
  // The 4 in the line does not apply to the nested form.
  EXPECT_EQ(layout->columns, 12);
  ASSERT_EQ(layout->tabs.size(), 2u);
  EXPECT_EQ(layout->tabs[0].title, "Main");
  // "Row" is no row: its fields stack full width. The empty row's grid row is closed.
  EXPECT_EQ(layout->tabs[0].items,
            (std::vector<Item>{field("a", 0, 0, 6, 2), field("b", 6, 0, 6, 1), field("c", 6, 1, 6, 1),
                               field("d", 0, 2, 12, 1), field("e", 0, 3, 12, 1), field("f", 0, 4, 12, 1),
                               section("S", 0, 5, 12, 1)}));
  EXPECT_EQ(layout->tabs[1], (Tab{"", {}}));
}

TEST(LayoutNested, RowsShareTheColumnsRoundedHalfUp) {
  // Lays out one row of n fields and gives back the x and width of each.
  const auto spans = [](std::size_t n, std::int64_t columns) {
    std::vector<Nested> children;
    for (std::size_t k = 0; k < n; ++k) children.push_back(Nested::field("f" + std::to_string(k)));
    const CardLayout layout = CardLayout::from_nested({NestedTab{"", {Nested::row(children)}}}, columns);
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const Item& item : layout.tabs[0].items) out.emplace_back(item.x, item.w);
    return out;
  };
  using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;
  EXPECT_EQ(spans(2, 12), (Spans{{0, 6}, {6, 6}}));
  // The edges lie at multiples of 12 / 5, which are 2.4, 4.8, 7.2 and 9.6, and round to 2, 5, 7
  // and 10. Rounding edges instead of widths leaves no hole and makes the widths add up to 12.
  EXPECT_EQ(spans(5, 12), (Spans{{0, 2}, {2, 3}, {5, 2}, {7, 3}, {10, 2}}));
  // More children than columns: each at least one column wide, kept inside the grid; settling stacks
  // those that would overlap.
  const CardLayout narrow = CardLayout::from_nested(
      {NestedTab{"", {Nested::row({Nested::field("a"), Nested::field("b"), Nested::field("c")})}}}, 2);
  // The edges 0, 0.67, 1.33 and 2 round to 0, 1, 1 and 2, so the middle field would have no width.
  // Given one column, it shares column 1 with the last field, and one of them has to move down.
  EXPECT_TRUE(settled(narrow));
  EXPECT_EQ(narrow.tabs[0].items.size(), 3u);
}

// A group needs a string for its name and an array of children; "row" makes a row and any other
// string a column. Children that cannot be read are left out without spoiling their parent, as the
// 3 and the group "x" without children show.
TEST(LayoutNested, ElementsAreReadAsNodesOrDropped) {
  const struct {
    const char* text;
    std::optional<Nested> expected;
  } cases[] = {
      {R"({"field":"a","section":"S"})", Nested::field("a")},
      {R"({"field":1,"section":"S"})", Nested::section("S")},
      {R"({"group":"row","children":[{"field":"a"},3,{"group":"x"}]})", Nested::row({Nested::field("a")})},
      {R"({"group":"anything","children":[]})", Nested::column({})},
      {R"({"group":"row"})", std::nullopt},
      {R"({"group":1,"children":[]})", std::nullopt},
      {R"({"children":[]})", std::nullopt},
      {R"("field")", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Nested::from_value(parsed(c.text)), c.expected) << c.text;

  const Nested tree = Nested::column(
      {Nested::row({Nested::field("a"), Nested::column({Nested::section("S")})}), Nested::field("b")});
  // Leaves come depth first, in the order they are written, whatever groups enclose them.
  EXPECT_EQ(tree.leaves(), (std::vector<Item::Content>{Item::Content::field("a"), Item::Content::section("S"),
                                                       Item::Content::field("b")}));
}

// Canonical text sorts the keys, so "h" precedes "section" but follows "field". The argument of
// line() shows up as familyId.
TEST(LayoutLine, WrittenInTheGridFormInCanonicalKeyOrder) {
  const CardLayout layout = grid(12, {field("a", 0, 0, 12, 1)});
  const Value line = layout.line("f");
  EXPECT_EQ(
      quillex::json::canonical(line),
      R"({"columns":12,"familyId":"f","tabs":[{"items":[{"field":"a","h":1,"w":12,"x":0,"y":0}],"title":""}]})");
  // The familyId is in the line but plays no part in the layout, so the comparison holds without
  // it.
  EXPECT_EQ(CardLayout::from_line(line), layout);
  EXPECT_EQ(
      quillex::json::canonical(grid(3, {section("S", 1, 0, 2, 3)}).line("f")),
      R"({"columns":3,"familyId":"f","tabs":[{"items":[{"h":3,"section":"S","w":2,"x":1,"y":0}],"title":""}]})");
}

// The inputs need repair on purpose: items too wide, a repeated field, huge numbers, a nested
// tree. Once written, the layout must already be clamped and settled, or the second reading would
// change it again.
TEST(LayoutLine, ReadingWhatWasWrittenGivesTheSameLayout) {
  for (
      const char* text : {
          R"({"columns":7,"tabs":[{"title":"A","items":[{"field":"a","x":3,"y":4,"w":9,"h":2},{"section":"S","x":-1},
               {"field":"b","x":2,"y":1,"w":3,"h":3},{"field":"a","y":0}]},{"items":[]},{"title":"C","items":[{"field":"c"}]}]})",
          R"({"columns":1e12,"tabs":[{"items":[{"field":"a","x":1e12,"y":1e12,"w":1e12,"h":99},{"field":"b","h":100}]}]})",
          R"({"root":{"tabs":[{"title":"N","children":[{"group":"row","children":[{"field":"a"},{"field":"b"},{"field":"c"}]},
               {"group":"column","children":[{"section":"S"},{"field":"d"}]}]}]}})",
      }) {
    const auto first = read(text);
    ASSERT_TRUE(first) << text;
    EXPECT_TRUE(settled(*first)) << text;
    const Value written = first->line("family");
    EXPECT_EQ(CardLayout::from_line(written), first) << quillex::json::canonical(written);
    // Canonical JSON text in between, as the core hands it over.
    EXPECT_EQ(CardLayout::from_line(parsed(quillex::json::canonical(written))), first) << text;
  }
}

// The equivalence covers field names and tab titles alike. A field and a section with the same
// text still differ, and so do equal tabs on different column counts.
TEST(LayoutLine, TextsCompareUnderCanonicalEquivalence) {
  EXPECT_EQ(grid(12, {field(kNfc, 0, 0, 1, 1)}), grid(12, {field(kNfd, 0, 0, 1, 1)}));
  EXPECT_NE(grid(12, {field(kNfc, 0, 0, 1, 1)}), grid(12, {section(kNfc, 0, 0, 1, 1)}));
  EXPECT_EQ((CardLayout{12, {Tab{kNfd, {}}}}), (CardLayout{12, {Tab{kNfc, {}}}}));
  EXPECT_NE(grid(12, {}), grid(6, {}));
}

TEST(LayoutLine, ALineOfTooManyItemsReadsAsNoLayout) {
  const auto line_of = [](std::size_t count, bool nested) {
    quillex::json::Array items;
    // Only 50 different names are used, so the count in the line and the count that stays are far
    // apart.
    for (std::size_t i = 0; i < count; ++i) {
      items.push_back(quillex::json::object({{"field", "f" + std::to_string(i % 50)}}));
    }
    // A field object looks the same in both forms, so the same array serves as items or as
    // children.
    if (nested) {
      return quillex::json::object(
          {{"root", quillex::json::object(
                        {{"tabs", quillex::json::array({quillex::json::object({{"children", items}})})}})}});
    }
    return quillex::json::object(
        {{"tabs", quillex::json::array({quillex::json::object({{"items", items}})})}});
  };
  for (bool nested : {false, true}) {
    const auto most = CardLayout::from_line(line_of(CardLayout::max_items, nested));
    ASSERT_TRUE(most);
    EXPECT_EQ(most->tabs[0].items.size(), 50u);  // the repeated fields dropped
    // The limit applies to the items in the line, not to those left over: one more is refused
    // although it merely repeats a field.
    EXPECT_FALSE(CardLayout::from_line(line_of(CardLayout::max_items + 1, nested)));
  }
}

// These lines all read as layouts, since columns and heights are capped far higher by the reader,
// so each false comes from drawable() itself. The y of 5000 does no harm because reading moves the
// lone item to row 0. One item of height 101 in one tab is enough to refuse the whole layout.
TEST(LayoutLine, AStoredLayoutBeyondTheDrawableLimitsIsRefused) {
  const auto drawable = [](std::string_view text) {
    const auto layout = read(text);
    return layout && layout->drawable();
  };
  EXPECT_TRUE(drawable(R"({"columns":100,"tabs":[{"items":[{"field":"a","y":5000,"h":100}]}]})"));
  EXPECT_FALSE(drawable(R"({"columns":101,"tabs":[{"items":[]}]})"));
  EXPECT_FALSE(drawable(R"({"columns":1e12,"tabs":[{"items":[]}]})"));
  EXPECT_FALSE(drawable(R"({"tabs":[{"items":[]},{"items":[{"field":"a","h":101}]}]})"));
}
