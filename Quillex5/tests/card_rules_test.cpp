// The card pane's pure rules: the grid of a page, the pane's width and its edge, what typed text stores, the
// reading forms of values in a locale, the pages of a read card and the links a browser may open.
#include <gtest/gtest.h>

#include <limits>

#include "Quillex5/model/card/card_geometry.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/ui/card/card_fields.hpp"

namespace quillex::app {
namespace {

using model::layout::Item;
using model::layout::Tab;

TEST(CardGridTest, ColumnsSpansAndPlaces) {
  const CardGridMetrics four{4, 12};
  EXPECT_DOUBLE_EQ(four.column_width(300), 66);
  EXPECT_DOUBLE_EQ(four.span_width(2, 300), 144);
  EXPECT_DOUBLE_EQ(four.frame(GridCell{3, 0, 1, 1}, {10}, 300).x, 234);
  EXPECT_DOUBLE_EQ((CardGridMetrics{12, 12}.natural_width()), 960);
  // Too narrow for the gaps: columns of no width, cells proposed the gaps they cover.
  EXPECT_DOUBLE_EQ(four.column_width(20), 0);
  EXPECT_DOUBLE_EQ(four.span_width(3, 20), 24);
  EXPECT_DOUBLE_EQ(four.column_width(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_DOUBLE_EQ(four.height({}), 0);
}

TEST(CardGridTest, SpanningCellsAddOnlyWhatTheirRowsLack) {
  const CardGridMetrics grid{4, 12};
  std::vector<std::size_t> measured;
  const std::vector<GridCell> cells = {{0, 0, 2, 1}, {0, 1, 2, 1}, {2, 0, 2, 2}};
  const std::vector<double> needs = {20, 30, 80};
  const auto rows = grid.row_heights(cells, 300, [&](std::size_t i, double) {
    measured.push_back(i);
    return needs[i];
  });
  // 20 + 12 + 30 = 62: the second row grows by the 18 points missing.
  EXPECT_EQ(rows, (std::vector<double>{20, 48}));
  EXPECT_DOUBLE_EQ(grid.height(rows), 80);
  EXPECT_EQ(measured, (std::vector<std::size_t>{0, 1, 2}));

  // The cell of fewer rows is measured first; the taller one adds only what is still missing.
  const std::vector<GridCell> spans = {{0, 0, 1, 3}, {1, 0, 1, 2}};
  measured.clear();
  const auto grown = grid.row_heights(spans, 300, [&](std::size_t i, double) {
    measured.push_back(i);
    return i == 0 ? 130.0 : 60.0;
  });
  EXPECT_EQ(measured, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(grown, (std::vector<double>{0, 48, 58}));
  EXPECT_DOUBLE_EQ(grid.span_height(grown, 0, 3), 130);
  // Frames: the second row starts below the first and its gap.
  const auto frame = grid.frame(GridCell{1, 1, 2, 2}, grown, 300);
  EXPECT_DOUBLE_EQ(frame.y, 12);
  EXPECT_DOUBLE_EQ(frame.height, 48 + 12 + 58);
}

TEST(PaneEdgeTest, DragsFromTheWidthAtTheStartWithinTheWindowsBounds) {
  struct Case {
    double proposed, detail, kept;
  };
  for (const Case& c : std::vector<Case>{
           {560, 921, 560}, {560, 900, 539}, {160, 1200, 320}, {1200, 2000, 900}, {500, 500, 320}})
    EXPECT_DOUBLE_EQ(bounded_card_width(c.proposed, c.detail), c.kept) << c.proposed << " in " << c.detail;

  PaneEdgeDrag drag;
  EXPECT_EQ(drag.moved(460, 0.5), std::nullopt);
  EXPECT_FALSE(drag.dragging());
  EXPECT_EQ(drag.moved(460, -100), 560);
  // Held at the bound, the proposal still counts from 460: back to the left it resizes again only past
  // the point where the bound was reached.
  drag.end();
  double shown = 460;
  for (const double move : {100.0, 300.0, 140.0, 130.0}) {
    const auto proposal = drag.moved(shown, move);
    ASSERT_TRUE(proposal);
    shown = bounded_card_width(*proposal, 1200);
  }
  EXPECT_DOUBLE_EQ(shown, 330);
  EXPECT_TRUE(pane_is_compact(599.5));
  EXPECT_FALSE(pane_is_compact(600));
}

TEST(WindowColumnsTest, TheSidebarFoldsWhileTheThreeColumnsDoNotFitAndComesBackOnceTheyDo) {
  // The sidebar with the splitter's handle, the cards with the edge's strip, the pane, as a 100 % window
  // with the usual font measures them, then with a large font whose cards take 540 points.
  const ColumnsLeast usual{195, 369, 320}, large_font{195, 549, 320};
  struct Case {
    double width;
    ColumnsLeast least;
    bool stands;
  };
  for (const Case& c : std::vector<Case>{{1024, usual, true},
                                         {910, usual, true},
                                         {884, usual, true},
                                         {883, usual, false},
                                         {819, usual, false},
                                         {1024, large_font, false},
                                         {1064, large_font, true}})
    EXPECT_EQ(sidebar_stands(c.width, c.least), c.stands) << c.width << " for " << c.least.cards;
  // Folded by the user, it stays folded however wide the window; unfolded, it stands in a narrow one too.
  EXPECT_FALSE(sidebar_stands(2000, usual, false));
  EXPECT_TRUE(sidebar_stands(819, usual, true));

  // Cards that need more than their 360 points keep it: the pane yields first, down to its own least.
  EXPECT_DOUBLE_EQ(bounded_card_width(460, 1000, 541), 459);
  EXPECT_DOUBLE_EQ(bounded_card_width(460, 800, 541), 320);
  EXPECT_DOUBLE_EQ(bounded_card_width(460, 1000, 200), 460);
  EXPECT_DOUBLE_EQ(bounded_card_width(700, 1000, 200), 639);
}

TEST(TypedTextTest, WhatATypedTextStores) {
  using Kind = typed_text::Content::Kind;
  const auto field = [](const std::string& type) {
    Field made;
    made.id = "f";
    made.type_name = type;
    return made;
  };
  struct Case {
    std::string type, text;
    Kind kind;
    std::optional<JSONValue> value;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases = {
      {"price", "12,5", Kind::Value, JSONValue(12.5), {}},
      {"number", "-3e2", Kind::Value, JSONValue(-300.0), {}},
      {"number", "0x10", Kind::Value, JSONValue(16.0), {}},
      {"price", "12 €", Kind::Refused, std::nullopt, {}},
      {"number", "1 000", Kind::Refused, std::nullopt, {}},
      {"number", " 12", Kind::Refused, std::nullopt, {}},
      {"number", "1,2,3", Kind::Refused, std::nullopt, {}},
      // Numbers a field cannot keep are no numbers for it.
      {"number", "inf", Kind::Refused, std::nullopt, {}},
      {"number", "nan", Kind::Refused, std::nullopt, {}},
      {"number", "1e999", Kind::Refused, std::nullopt, {}},
      {"number", "", Kind::Value, std::nullopt, {}},
      {"text", "Dune", Kind::Value, JSONValue("Dune"), {}},
      {"date", "bientôt", Kind::Value, JSONValue("bientôt"), {}},
      {"text", "", Kind::Value, std::nullopt, {}},
      {"tags", "sf;;classic;", Kind::Items, std::nullopt, {"sf", "classic"}},
      {"tags", " a ; b", Kind::Items, std::nullopt, {" a ", " b"}},
      {"tags", "", Kind::Items, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const auto got = typed_text::content_of(c.text, field(c.type));
    EXPECT_EQ(got.kind, c.kind) << c.type << " " << c.text;
    EXPECT_EQ(got.value, c.value) << c.type << " " << c.text;
    EXPECT_EQ(got.items, c.items) << c.type << " " << c.text;
  }
  // A web address keeps the address the core completes, not the text typed.
  const auto url = typed_text::content_of("example.org", field("url"));
  ASSERT_TRUE(url.value && url.value->as_string());
  EXPECT_NE(*url.value->as_string(), "example.org");
}

TEST(TypedTextTest, TheRegistryFollowsEachViewsState) {
  auto& fields = typed_text::Fields::shared();
  int commits = 0;
  fields.enrol("view-1", "card-a", false, [&] { ++commits; });
  EXPECT_FALSE(fields.differs("card-a"));
  fields.enrol("view-2", "card-a", true, [&] {
    ++commits;
    fields.forget("view-2");
  });
  fields.enrol("view-3", "card-b", true, [&] { ++commits; });
  EXPECT_TRUE(fields.differs("card-a"));
  fields.commit("card-a");
  EXPECT_EQ(commits, 2);
  EXPECT_FALSE(fields.differs("card-a"));
  fields.commit_all();
  EXPECT_EQ(commits, 4);
  for (const char* id : {"view-1", "view-3"}) fields.forget(id);
  EXPECT_TRUE(fields.states()().empty());
}

class DisplayTest : public ::testing::Test {
 protected:
  DisplayTest() {
    card_display::use_locale("en_US");
    phrases::use_locale({});
  }
};

TEST_F(DisplayTest, ValuesReadInTheLocale) {
  using Type = model::schema::FieldType;
  const std::optional<std::string> year = "year";
  EXPECT_EQ(card_display::display_text(JSONValue(2024), Type::Number, year, "EUR"), "2024");
  EXPECT_EQ(card_display::display_text(JSONValue(2024), Type::Number, std::nullopt, "EUR"), "2,024");
  EXPECT_EQ(card_display::display_text(JSONValue(1234.5), Type::Price, std::nullopt, "EUR"), "€1,234.50");
  EXPECT_EQ(card_display::format_price(1234.5, "EUR", false), "€1234.50");
  // A long date without a weekday, the day stored whatever the local zone.
  EXPECT_EQ(card_display::display_text(JSONValue("2024-05-01"), Type::Date, std::nullopt, "EUR"),
            "May 1, 2024");
  EXPECT_EQ(card_display::display_text(JSONValue("vers 1990"), Type::Date, std::nullopt, "EUR"), "vers 1990");
  EXPECT_EQ(card_display::format_day("2024-02-30"), std::nullopt);
  // A day before the year 1, when the reader takes it, shows its era.
  if (const auto ancient = card_display::format_day("0000-03-01")) {
    EXPECT_NE(ancient->find("BC"), std::string::npos) << *ancient;
  }
  // Kinds that do not fit their type show their plain text.
  EXPECT_EQ(card_display::display_text(JSONValue("12"), Type::Price, std::nullopt, "EUR"), "12");
  EXPECT_EQ(card_display::display_text(std::nullopt, Type::Text, std::nullopt, "EUR"), "");
  EXPECT_NE(
      card_display::display_text(JSONValue("2024-05-01T10:30:00.000Z"), Type::DateTime, std::nullopt, "EUR")
          .find("2024"),
      std::string::npos);

  card_display::use_locale("fr_FR");
  EXPECT_EQ(card_display::format_day("2024-05-01"), "1 mai 2024");
  card_display::use_locale("en_US");
}

// The formats follow the interface language and the system's region, never the POSIX locale that a system
// without a locale gives (which groups no digit and dates as "December 19, 2026" in any language), and every
// long date of a day reads alike.
TEST(FormatsTest, AmountsAreGroupedAndLongDatesReadAlikeInTheInterfaceLanguageAndTheSystemsRegion) {
  struct Case {
    const char* language;
    const char* region;
    const char* grouped;
    const char* ungrouped;
    const char* number;
    const char* day;
    const char* grouping;
  };
  const Case cases[] = {
      {"en", "", "€1,958,585.00", "€1958585.00", "1,958,585.5", "December 19, 2026", ","},
      {"en", "GB", "€1,958,585.00", "€1958585.00", "1,958,585.5", "19 December 2026", ","},
      {"en", "IN", "€19,58,585.00", "€1958585.00", "19,58,585.5", "19 December 2026", ","},
      {"fr", "", "1\u202f958\u202f585,00\u00a0€", "1958585,00\u00a0€", "1\u202f958\u202f585,5",
       "19 décembre 2026", "\u202f"},
      {"fr", "CH", "1\u202f958\u202f585.00\u00a0€", "1958585.00\u00a0€", "1\u202f958\u202f585,5",
       "19 décembre 2026", "\u202f"},
      // No English of Spain nor of Poland in ICU: an English that writes numbers as the Spaniards and the
      // Poles do (ICU writes amounts in English in Europe with a point, as in Germany).
      {"en", "ES", "€1,958,585.00", "€1958585.00", "1.958.585,5", "19 December 2026", "."},
      {"en", "PL", "€1,958,585.00", "€1958585.00", "1\u00a0958\u00a0585,5", "19 December 2026", "\u00a0"},
      // Japan writes numbers as English does: English as it is.
      {"en", "JP", "€1,958,585.00", "€1958585.00", "1,958,585.5", "December 19, 2026", ","},
  };
  card_display::use_locale("");
  const auto day = card_display::read_day("2026-12-19");
  ASSERT_TRUE(day);
  JSONValue::Object loan;
  loan.set("loanDate", "2026-12-19");
  for (const Case& c : cases) {
    phrases::use_locale({.language = c.language});
    card_display::use_region(c.region);
    const std::string where = std::string(c.language) + "/" + c.region;
    EXPECT_EQ(card_display::format_price(1958585, "EUR", true), c.grouped) << where;
    EXPECT_EQ(card_display::format_price(1958585, "EUR", false), c.ungrouped) << where;
    EXPECT_EQ(card_display::format_number(1958585.5, true), c.number) << where;
    EXPECT_EQ(card_display::format_day("2026-12-19"), c.day) << where;
    const auto moment = static_cast<std::int64_t>(*day);
    EXPECT_EQ(card_display::format_moment(moment, card_display::DateStyle::full,
                                          card_display::TimeStyle::none, card_display::Zone::utc),
              c.day)
        << where;
    EXPECT_NE(card_display::loan_text(JSONValue(loan)).find(c.day), std::string::npos) << where;
    EXPECT_EQ(card_display::conventions(c.language).grouping, c.grouping) << where;
  }
  phrases::use_locale({});
  card_display::use_region("");
}

TEST_F(DisplayTest, LoansReadAsTheirParts) {
  JSONValue::Object loan;
  loan.set("borrower", "Ada");
  loan.set("loanDate", "2024-05-01");
  loan.set("returnDate", "2024-06-01");
  const JSONValue value(loan);
  EXPECT_EQ(card_display::loan_text(value), "Lent to Ada, on May 1, 2024, back on June 1, 2024");
}

TEST_F(DisplayTest, AReadCardShowsOnlyTabsWithShownFields) {
  const auto field = [](const std::string& id, const std::string& type) {
    Field made;
    made.id = id;
    made.family_id = "B";
    made.label = id;
    made.type_name = type;
    return made;
  };
  const std::vector<Field> fields = {field("t", "text"), field("c", "checkbox"), field("g", "tags")};
  CardLayout layout;
  layout.columns = 4;
  layout.tabs = {
      Tab{"", {Item{Item::Content::field("t"), 0, 0, 2, 1}}},
      Tab{"Shelf",
          {Item{Item::Content::field("c"), 0, 0, 4, 1}, Item{Item::Content::field("g"), 0, 1, 4, 1}}}};
  const std::map<std::string, JSONValue> values = {{"t", JSONValue("Dune")}, {"c", JSONValue(false)}};
  const std::map<std::string, std::vector<std::string>> no_items = {{"g", {}}};

  const auto reading = card_display::pages(layout, fields, values, no_items, false);
  EXPECT_FALSE(reading.empty);
  EXPECT_EQ(reading.tabs, std::vector<std::size_t>{0});
  // Spread into the free columns while reading.
  EXPECT_EQ(reading.layout.tabs[0].items[0].w, 4);
  const auto editing = card_display::pages(layout, fields, values, no_items, true);
  EXPECT_EQ(editing.tabs, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(card_display::tab_title(""), "General");

  const auto empty = card_display::pages(layout, fields, {{"c", JSONValue(false)}}, no_items, false);
  EXPECT_TRUE(empty.empty);

  // The remembered tab of another card, or one hidden while reading, gives the first shown tab.
  const auto both = card_display::pages(layout, fields, values, {{"g", {"sf"}}}, false);
  EXPECT_EQ(both.tabs, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(card_display::chosen_position(both, "a", "a", 1), 1u);
  EXPECT_EQ(card_display::chosen_position(both, "b", "a", 1), 0u);
  EXPECT_EQ(card_display::chosen_position(reading, "a", "a", 1), 0u);
  EXPECT_EQ(card_display::size_shown(16000), 16000);
  EXPECT_EQ(card_display::size_shown(16001), 17000);
}

// A section is its title and the fields below it up to the next title; read, a section with no field shown
// loses its title, and a title over no field at all keeps it.
TEST_F(DisplayTest, AReadCardHidesTheTitleOfASectionWhoseFieldsAreEmpty) {
  const auto field = [](const std::string& id) {
    Field made;
    made.id = id;
    made.family_id = "B";
    made.label = id;
    made.type_name = "text";
    return made;
  };
  const std::vector<Field> fields = {field("a"), field("b"), field("c"), field("d")};
  const auto title = [](const std::string& text, std::int64_t y) {
    return Item{Item::Content::section(text), 0, y, 4, 1};
  };
  const auto at = [](const std::string& id, std::int64_t x, std::int64_t y) {
    return Item{Item::Content::field(id), x, y, 2, 1};
  };
  CardLayout layout;
  layout.columns = 4;
  // Written out of reading order: sections follow rows, not the line's order.
  layout.tabs = {Tab{"",
                     {at("d", 0, 7), title("Story", 0), at("a", 0, 1), at("b", 2, 1), title("Shelf", 2),
                      at("c", 0, 3), title("Notes", 4), title("Loan", 6)}}};
  const auto titles = [&](const std::map<std::string, JSONValue>& values) {
    std::vector<std::string> out;
    const auto read = card_display::pages(layout, fields, values, {}, false);
    const auto& items = read.layout.tabs[0].items;
    for (const std::size_t i : CardLayout::reading_order(items))
      out.push_back(items[i].field() ? "-" : items[i].content.text);
    return out;
  };
  using Titles = std::vector<std::string>;
  EXPECT_EQ(titles({{"a", JSONValue("x")}, {"c", JSONValue("y")}, {"d", JSONValue("z")}}),
            (Titles{"Story", "-", "Shelf", "-", "Notes", "Loan", "-"}));
  EXPECT_EQ(titles({{"b", JSONValue("x")}}), (Titles{"Story", "-", "Notes"}));
  EXPECT_EQ(titles({{"c", JSONValue("x")}}), (Titles{"Shelf", "-", "Notes"}));
  // Editing shows every title.
  EXPECT_EQ(card_display::pages(layout, fields, {}, {}, true).layout.tabs[0].items.size(), 8u);
}

TEST(WebAddressLinkTest, OnlyHttpAndHttpsAddressesOpen) {
  EXPECT_TRUE(openable_link("https://example.org/a"));
  EXPECT_TRUE(openable_link("example.org"));
  for (const char* value :
       {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x", "not an address", ""})
    EXPECT_FALSE(openable_link(value)) << value;
}

}  // namespace
}  // namespace quillex::app
