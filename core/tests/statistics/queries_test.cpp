/*
 * Checks the statistics a store computes in three ways: against figures worked out by hand,
 * against a report built from entries in memory, and against the report of the entries that
 * statistics_input() reads. A test on the store fills a Collection, writes it with seed(), then
 * asks for figures, as of the fixed day kToday where a report needs one. The store reads a short
 * list of cards through the temporary table of chosen numbers and a long one whole, so several
 * tests add unknown ids to pass the limit and expect the same figures on both paths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/statistics.hpp"
#include "statistics/report_support.hpp"
#include "store/collection_store.hpp"
#include "support/collection.hpp"
#include "support/temp_dir.hpp"

namespace quillex::store {
namespace {

using model::schema::Field;
using model::schema::FieldType;
using model::statistics::FieldsByMeasure;
using model::statistics::Input;
using model::statistics::Measure;
using model::statistics::Period;
using model::statistics::StatisticsReport;
using model::statistics::testing::expect_members;
using model::statistics::testing::js;
using model::statistics::testing::report_value;
using quillex::testing::Collection;
using M = Measure;

// The expected figures hang on this day: "lastYear" means 2024, and a loan due back on 2025-03-01
// is late. Moving it changes the results of the periods and of the loans.
const char* const kToday = "2025-03-15";

// A field as the statistics read it: its id and type name.
Field field(std::string id, std::string type) {
  // The other members keep their defaults. The type goes by name, so a name that stands for no
  // type, such as "hologram", can be passed as well.
  Field f;
  f.id = std::move(id);
  f.type_name = std::move(type);
  return f;
}

class StatisticsQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = CollectionStore::open((dir_ / "b.quillex").string(), false);
    ASSERT_TRUE(opened) << opened.error().message;
    store_.emplace(std::move(*opened));
  }

  CollectionStore& store() { return *store_; }

  // Puts the lines as they are, in one transaction.
  void seed(const Collection& c) {
    auto put = store().in_one_transaction([&](CollectionStore& s) { return s.put(c.lines); });
    ASSERT_TRUE(put) << put.error().message;
  }

  // A failed read is recorded and gives an input without cards, so the test does not touch an
  // empty result.
  Input input(std::vector<std::string> cards, const FieldsByMeasure& fields,
              std::vector<Field> counted = {}) {
    auto read = store().statistics_input(cards, fields, counted);
    EXPECT_TRUE(read) << read.error().message;
    return read ? std::move(*read) : Input({});
  }

  // The ids of the cards in the store's temporary selection, in the order of their numbers. It
  // shows which path a read took: the selection is filled for a short list and left alone when the
  // base is read whole. A number without an id appears as "?".
  std::vector<std::string> chosen() {
    std::vector<std::string> ids;
    auto read = store().db().each_row("SELECT n FROM temp.chosen ORDER BY n", {}, [&](sqlite::Row& row) {
      ids.emplace_back(store().uuid(*sqlite::as_integer(row[0])).value_or("?"));
      return sqlite::Result<void>();
    });
    EXPECT_TRUE(read) << read.error().message;
    return ids;
  }

  // Declared before the store because members are destroyed in reverse order: the store goes
  // first, then the folder its file lies in.
  quillex::testing::TempDir dir_;
  std::optional<CollectionStore> store_;
};

// Two families whose fields feed every measure.
Collection fixture_collection() {
  // The cards are few enough to add up by hand. Between them they hold two spellings of one
  // series, a wish with a price and a day, a card without a title, a card without a purchase day,
  // and loans with and without a return day.
  Collection c;
  c.family("fb", "Livres", 1).family("fr", "Disques", 2);
  c.field("f-title", "fb", "Titre", "text")
      .field("f-series", "fb", "S\u00e9rie", "text")
      .field("f-number", "fb", "Num\u00e9ro", "number")
      .field("f-people", "fb", "Auteurs", "tags")
      .field("f-year", "fb", "Ann\u00e9e", "number")
      .field("f-price", "fb", "Prix", "price")
      .field("f-bought", "fb", "Achat", "date")
      .field("f-value", "fb", "Cote", "price")
      .field("f-wish", "fb", "Souhait", "checkbox")
      .field("f-genre", "fb", "Genre", "choice", {"BD", "Roman"})
      .field("f-loan", "fb", "Pr\u00eat", "loan");
  c.field("r-title", "fr", "Titre", "text")
      .field("r-artist", "fr", "Artiste", "text")
      .field("r-price", "fr", "Prix", "price")
      .field("r-bought", "fr", "Achat", "dateTime")
      .field("r-wish", "fr", "Souhait", "checkbox")
      .field("r-genre", "fr", "Genres", "tags")
      .field("r-loan", "fr", "Pr\u00eat", "loan");

  c.card("b1", "fb").value("b1", "f-title", "Tintin au Tibet").value("b1", "f-series", "Tintin");
  c.value("b1", "f-number", 20).item("b1", "f-people", "Herg\u00e9", 1).value("b1", "f-year", 1960);
  c.value("b1", "f-price", 12).value("b1", "f-bought", "2024-06-01").value("b1", "f-value", 30);
  c.value("b1", "f-genre", "BD");
  c.value("b1", "f-loan", js(R"({"borrower":"Marie","loanDate":"2025-01-10","returnDate":"2025-03-01"})"));

  // The series differs from b1's in case alone, so the two cards have to fall into one series.
  // Their numbers, 20 and 3, leave 1, 2 and 4 to 19 missing.
  c.card("b2", "fb").value("b2", "f-title", "Tintin en Am\u00e9rique").value("b2", "f-series", "tintin");
  c.value("b2", "f-number", 3).item("b2", "f-people", "Herg\u00e9", 1).value("b2", "f-year", 1932);
  c.value("b2", "f-price", 8).value("b2", "f-bought", "2025-02-10").value("b2", "f-value", 50);
  c.value("b2", "f-genre", "BD");

  c.card("b3", "fb").value("b3", "f-title", "Dune").item("b3", "f-people", "Frank Herbert", 1);
  c.value("b3", "f-year", 1965).value("b3", "f-price", 20).value("b3", "f-bought", "2023-11-20");
  c.value("b3", "f-genre", "Roman");

  // A wish that also has a price, a day and a genre: it counts among the cards and the wishes, but
  // its 15 must stay out of the sums and its genre out of the split.
  c.card("b4", "fb").value("b4", "f-title", "Souhait").value("b4", "f-wish", true);
  c.value("b4", "f-price", 15).value("b4", "f-bought", "2025-03-01").value("b4", "f-genre", "Roman");

  // No title, so its loan is listed with an empty one. The borrower is written with spaces around
  // it and expected without them, and there is no return day, so the loan is not late.
  c.card("r1", "fr").value("r1", "r-artist", "Miles Davis").value("r1", "r-price", 25);
  c.value("r1", "r-bought", "2024-06-01T10:00:00.000Z").item("r1", "r-genre", "Jazz", 1);
  c.item("r1", "r-genre", "Modal", 2)
      .value("r1", "r-loan", js(R"({"borrower":" Paul ","loanDate":"2024-12-01"})"));

  // A wish without a purchase day: it is counted for "all" and drops out of the other periods.
  c.card("r2", "fr").value("r2", "r-title", "Thriller").value("r2", "r-artist", "Michael Jackson");
  c.value("r2", "r-wish", true).item("r2", "r-genre", "Pop", 1);
  return c;
}

// Where a measure names two fields they belong to different families, so no card here holds both.
const base::model::FieldsByName fixture_fields = {
    {"title", {"f-title", "r-title"}},
    {"series", {"f-series"}},
    {"number", {"f-number"}},
    {"people", {"f-people", "r-artist"}},
    {"year", {"f-year"}},
    {"purchasePrice", {"f-price", "r-price"}},
    {"purchaseDate", {"f-bought", "r-bought"}},
    {"value", {"f-value"}},
    {"wish", {"f-wish", "r-wish"}},
    {"split", {"f-genre", "r-genre"}},
    {"loan", {"f-loan", "r-loan"}},
};

const std::vector<std::string> fixture_cards = {"b1", "b2", "b3", "b4", "r1", "r2"};

// One collection, four periods. The period picks cards by their purchase day, but the loans are
// the same in each expected report: a loan is open whenever its card was bought.
TEST_F(StatisticsQueries, TheFixtureCollectionGivesTheFiguresWorkedOutByHandForEveryPeriod) {
  seed(fixture_collection());
  auto figures = [&](const char* period) {
    auto request = base::model::statistics_request(fixture_fields, period);
    EXPECT_TRUE(request);
    const std::vector<std::string> counted = {"f-title", "f-people", "r-genre", "gone"};
    auto computed = base::model::statistics(store(), *request, fixture_cards, counted, kToday);
    EXPECT_TRUE(computed) << computed.error().display();
    return computed ? std::move(*computed) : base::model::BaseStatistics{};
  };
  const char* const loans = R"([
    {"card":"r1","title":"","borrower":"Paul","since":"2024-12-01","late":false},
    {"card":"b1","title":"Tintin au Tibet","borrower":"Marie","since":"2025-01-10","late":true}])";

  // The curve has a point for each month from the first purchase on, also for months without one.
  // Up to May 2024 only b3's 20 is in it, paid and worth the same. The text from the sixth
  // character on is the month, and stoi drops its leading zero.
  std::string curve;
  for (const char* month : {"2023-11", "2023-12", "2024-01", "2024-02", "2024-03", "2024-04", "2024-05"}) {
    curve += R"({"year":)" + std::string(month, 4) + R"(,"month":)" + std::to_string(std::stoi(month + 5)) +
             R"(,"paid":20,"value":20},)";
  }
  // June 2024 adds b1 and r1: 20 + 12 + 25 = 57 paid, and 20 + 30 + 25 = 75 in value, where b1
  // counts by its value and r1, having none, by its price.
  for (int m = 6; m <= 12; ++m)
    curve += R"({"year":2024,"month":)" + std::to_string(m) + R"(,"paid":57,"value":75},)";
  // b2 adds 8 paid and 50 in value in February. The curve ends there, at the last purchase of an
  // owned card: the wish dated March adds no point.
  curve += R"({"year":2025,"month":1,"paid":57,"value":75},{"year":2025,"month":2,"paid":65,"value":125})";

  const auto all = figures("all");
  // Paid is 12 + 8 + 20 + 25 = 65. Worth takes a card's value, or its price where it has no value:
  // 30 + 50 + 20 + 25 = 125. Gain looks at the two cards with both: (30 - 12) + (50 - 8) = 60. The
  // year 1932 falls into the decade 1930, and 1960 and 1965 share theirs.
  expect_members(all.report, fixture_cards,
                 R"({
    "count":6,"owned":4,"wished":2,"paid":65,"paidCount":4,"value":80,"valueCount":2,"worth":125,"worthCount":4,
    "gain":60,"gainCount":2,
    "months":[{"year":2023,"month":11,"count":1,"paid":20,"cards":["b3"]},
              {"year":2024,"month":6,"count":2,"paid":37,"cards":["b1","r1"]},
              {"year":2025,"month":2,"count":1,"paid":8,"cards":["b2"]}],
    "curve":[)" + curve +
                     R"(],
    "series":[{"name":"Tintin","owned":2,"highest":20,"missing":[1,2,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19],
               "cards":["b1","b2"]}],
    "seriesCount":1,"wholeSeries":0,
    "people":[{"label":"Herg\u00e9","count":2,"cards":["b1","b2"]},{"label":"Frank Herbert","count":1,"cards":["b3"]},
              {"label":"Miles Davis","count":1,"cards":["r1"]}],
    "peopleCount":3,
    "decades":[{"label":"1930","count":1,"cards":["b2"]},{"label":"1960","count":2,"cards":["b1","b3"]}],
    "split":[{"label":"BD","count":2,"cards":["b1","b2"]},{"label":"Jazz","count":1,"cards":["r1"]},
             {"label":"Modal","count":1,"cards":["r1"]},{"label":"Roman","count":1,"cards":["b3"]}],
    "splitOthers":0,
    "top":[{"card":"b2","title":"Tintin en Am\u00e9rique","value":50,"paid":8},
           {"card":"b1","title":"Tintin au Tibet","value":30,"paid":12}],
    "loans":)" + std::string(loans) +
                     R"(,
    "bestDay":null,"busiestMonth":null,"busiestRatio":0})");
  // Three entries for four ids asked, as the field "gone" does not exist. The counts are of cards,
  // wishes included: r1 has two genres but counts once, and r2 makes it 2.
  EXPECT_EQ(all.filled.size(), 3u);
  EXPECT_EQ(*all.filled.get("f-title"), 4);
  EXPECT_EQ(*all.filled.get("f-people"), 3);
  EXPECT_EQ(*all.filled.get("r-genre"), 2);
  EXPECT_EQ(*all.families.get("fb"), 4);
  EXPECT_EQ(*all.families.get("fr"), 2);

  // b3, bought in November 2023, lies before the twelve months, and r2 has no day. That leaves b1,
  // b2, r1 and the wish b4: 12 + 8 + 25 = 45 paid. The curve starts anew with the period, at 37
  // and not at 57.
  expect_members(figures("twelveMonths").report, fixture_cards, R"({
    "count":4,"owned":3,"wished":1,"paid":45,"paidCount":3,"value":80,"valueCount":2,"worth":105,"worthCount":3,
    "gain":60,"gainCount":2,
    "months":[{"year":2024,"month":6,"count":2,"paid":37,"cards":["b1","r1"]},
              {"year":2025,"month":2,"count":1,"paid":8,"cards":["b2"]}],
    "curve":[{"year":2024,"month":6,"paid":37,"value":55},{"year":2024,"month":7,"paid":37,"value":55},
             {"year":2024,"month":8,"paid":37,"value":55},{"year":2024,"month":9,"paid":37,"value":55},
             {"year":2024,"month":10,"paid":37,"value":55},{"year":2024,"month":11,"paid":37,"value":55},
             {"year":2024,"month":12,"paid":37,"value":55},{"year":2025,"month":1,"paid":37,"value":55},
             {"year":2025,"month":2,"paid":45,"value":105}],
    "people":[{"label":"Herg\u00e9","count":2,"cards":["b1","b2"]},{"label":"Miles Davis","count":1,"cards":["r1"]}],
    "peopleCount":2,
    "decades":[{"label":"1930","count":1,"cards":["b2"]},{"label":"1960","count":1,"cards":["b1"]}],
    "split":[{"label":"BD","count":2,"cards":["b1","b2"]},{"label":"Jazz","count":1,"cards":["r1"]},
             {"label":"Modal","count":1,"cards":["r1"]}],
    "loans":)" + std::string(loans) + "}");

  // b2 and the wish b4 are left. The series now takes its name from b2's spelling, "tintin", and
  // its highest number is 3, so 1 and 2 are missing.
  expect_members(figures("thisYear").report, fixture_cards, R"({
    "count":2,"owned":1,"wished":1,"paid":8,"paidCount":1,"value":50,"valueCount":1,"worth":50,"worthCount":1,
    "gain":42,"gainCount":1,
    "months":[{"year":2025,"month":2,"count":1,"paid":8,"cards":["b2"]}],
    "curve":[{"year":2025,"month":2,"paid":8,"value":50}],
    "series":[{"name":"tintin","owned":1,"highest":3,"missing":[1,2],"cards":["b2"]}],
    "people":[{"label":"Herg\u00e9","count":1,"cards":["b2"]}],
    "decades":[{"label":"1930","count":1,"cards":["b2"]}],
    "split":[{"label":"BD","count":1,"cards":["b2"]}],
    "top":[{"card":"b2","title":"Tintin en Am\u00e9rique","value":50,"paid":8}],
    "loans":)" + std::string(loans) + "}");

  // b1 and r1, both bought in June 2024, so the curve has a single point. Worth is b1's value plus
  // r1's price, 30 + 25 = 55, and gain is 30 - 12 = 18 from b1 alone.
  expect_members(figures("lastYear").report, fixture_cards, R"({
    "count":2,"owned":2,"wished":0,"paid":37,"paidCount":2,"value":30,"valueCount":1,"worth":55,"worthCount":2,
    "gain":18,"gainCount":1,
    "curve":[{"year":2024,"month":6,"paid":37,"value":55}],
    "series":[{"name":"Tintin","owned":1,"highest":20,"missing":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19],
               "cards":["b1"]}],
    "people":[{"label":"Herg\u00e9","count":1,"cards":["b1"]},{"label":"Miles Davis","count":1,"cards":["r1"]}],
    "split":[{"label":"BD","count":1,"cards":["b1"]},{"label":"Jazz","count":1,"cards":["r1"]},
             {"label":"Modal","count":1,"cards":["r1"]}],
    "top":[{"card":"b1","title":"Tintin au Tibet","value":30,"paid":12}]})");
}

TEST(StatisticsRequest, RefusesUnknownNamesPeriodFirst) {
  struct Case {
    base::model::FieldsByName fields;
    const char* period;
    const char* refusal;
  };
  // Names are matched by case. With a bad period and a bad measure the period is named, and of the
  // two unknown measures in the third case the refusal names Value. An empty list of fields does
  // not spare a measure's name from the check.
  const Case cases[] = {
      {{}, "TwelveMonths", "TwelveMonths: no period"},
      {{{"price", {"f1"}}}, "all", "price: no measure"},
      {{{"title", {}}, {"Value", {}}, {"price", {}}}, "all", "Value: no measure"},
      {{{"price", {"f1"}}}, "someday", "someday: no period"},
  };
  for (const Case& c : cases) {
    auto request = base::model::statistics_request(c.fields, c.period);
    ASSERT_FALSE(request) << c.refusal;
    EXPECT_EQ(request.error().kind, base::BaseProblem::Kind::Refused);
    EXPECT_EQ(request.error().text, c.refusal);
  }
  auto accepted = base::model::statistics_request({{"purchasePrice", {"f1"}}}, "twelveMonths");
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->period, Period::TwelveMonths);
  EXPECT_EQ(accepted->fields.front().first, Measure::PurchasePrice);
}

// The card "nobody" is in no table, yet it was given, so it counts as an owned card. With the
// title's field gone and no price asked for, the title is empty and paid is null instead of the
// read failing.
TEST_F(StatisticsQueries, GoneFieldsAndUnknownCardsAreNoFailure) {
  seed(fixture_collection());
  auto request = base::model::statistics_request(
      {{"title", {"gone"}}, {"value", {"f-value"}}, {"loan", {"f-loan"}}}, "all");
  ASSERT_TRUE(request);
  const std::vector<std::string> cards = {"b1", "nobody"};
  const std::vector<std::string> counted = {"gone", "f-value"};
  auto computed = base::model::statistics(store(), *request, cards, counted, kToday);
  ASSERT_TRUE(computed) << computed.error().display();
  expect_members(computed->report, cards, R"({"count":2,"owned":2,"value":30,
    "top":[{"card":"b1","title":"","value":30,"paid":null}],
    "loans":[{"card":"b1","title":"","borrower":"Marie","since":"2025-01-10","late":true}]})");
  EXPECT_EQ(computed->filled.size(), 1u);
  EXPECT_EQ(*computed->filled.get("f-value"), 1);
  // Families are counted from the cards the base knows, so "nobody" adds none.
  EXPECT_EQ(computed->families.size(), 1u);

  // Without cards a field that exists still has its entry, with 0, while no family is listed.
  auto none = base::model::statistics(store(), *request, {}, counted, kToday);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->report.count, 0);
  EXPECT_EQ(*none->filled.get("f-value"), 0);
  EXPECT_TRUE(none->families.empty());
}

// Works on statistics_input() directly, where the fields are handed over ready-made, so one field
// can be read under several types and under a type that does not exist.
TEST_F(StatisticsQueries, EachMeasureTakesTheLastFieldItsCardHoldsAndReadsItByItsType) {
  Collection c;
  c.card("a", "fam").card("b", "fam").card("c", "fam");
  c.value("a", "first", "A1").value("a", "second", "A2").value("b", "first", "B1");
  c.item("a", "tags", "x", 1).item("a", "tags", "y", 2).item("a", "tags", "z", 3);
  c.value("c", "first", "C1").item("c", "tags", "t", 1);
  c.value("a", "loan", js(R"({"borrower":"Marie"})"));
  seed(c);

  // For the title, card a holds three of the listed fields and takes the last, its tags; b holds
  // only the first and keeps "B1"; c takes its tags over "C1". The loan field is asked twice, as a
  // loan and as a text.
  const Input read =
      input({"a", "b", "c", "a"},
            {{M::Title, {field("first", "text"), field("second", "text"), field("tags", "tags")}},
             {M::Loan, {field("loan", "loan")}},
             {M::Split, {field("loan", "text")}},
             {M::People, {field("first", "hologram")}}},
            {field("tags", "tags"), field("first", "hologram"), field("never", "text")});

  // A card given twice has its entries at its last place only.
  EXPECT_EQ(read.entry(M::Title, 0), nullptr);
  auto elements = *read.entry(M::Title, 3)->content.as_items();
  // Sorted here so that the test does not depend on the order in which the elements are read.
  std::ranges::sort(elements);
  EXPECT_EQ(elements, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(model::statistics::title(read.entry(M::Title, 1)), "B1");
  EXPECT_EQ(*read.entry(M::Title, 2)->content.as_items(), (std::vector<std::string>{"t"}));
  // JSON text is read back as JSON for a loan, as a text for a text field.
  EXPECT_TRUE(read.entry(M::Loan, 3)->content.as_value()->is_object());
  EXPECT_EQ(*read.entry(M::Split, 3)->content.as_value(), json::Value(R"({"borrower":"Marie"})"));
  // A type of no name is never read for a measure, yet counted in the values.
  EXPECT_EQ(read.values.at(M::People).size(), 4u);
  EXPECT_TRUE(
      std::ranges::none_of(read.values.at(M::People), [](const auto& slot) { return slot.has_value(); }));
  // Cards are counted, not elements or places in the list: a has three tags and is given twice but
  // counts once, and c makes 2. A field that no card holds gets 0.
  EXPECT_EQ(*read.filled.get("tags"), 2);
  EXPECT_EQ(*read.filled.get("first"), 3);
  EXPECT_EQ(*read.filled.get("never"), 0);
  EXPECT_EQ(*read.families.get("fam"), 3);

  // With no cards the measure still has its list, of length zero, so looking it up with at() does
  // not throw.
  const Input nothing = input({}, {{M::Title, {field("first", "text")}}}, {field("first", "text")});
  EXPECT_TRUE(nothing.values.at(M::Title).empty());
  EXPECT_EQ(*nothing.filled.get("first"), 0);
  EXPECT_TRUE(nothing.families.empty());
}

// Card i of a large collection: a price, a day of 2024 or 2025, a series, people, a value on even cards, a
// wish on every tenth.
Collection large_collection(int cards) {
  // All values follow from i by remainders, so totals can be worked out. Even cards are bought in
  // 2024, odd ones in 2025, and the day stays within 1 to 28 to exist in every month: card 17 has
  // 2025-06-18. The buffer holds those ten characters and the closing zero.
  Collection c;
  for (int i = 0; i < cards; ++i) {
    const std::string id = "card-" + std::to_string(i);
    char day[11];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", 2024 + i % 2, i % 12 + 1, i % 28 + 1);
    c.card(id, i % 3 == 0 ? "fa" : "fb").value(id, "price", i % 50).value(id, "bought", day);
    c.value(id, "series", "S" + std::to_string(i % 7)).value(id, "number", i % 13 + 1);
    c.item(id, "people", "P" + std::to_string(i % 5), 1).item(id, "people", "Q" + std::to_string(i % 3), 2);
    if (i % 2 == 0) c.value(id, "value", i % 70);
    if (i % 10 == 0) c.value(id, "wish", true);
  }
  return c;
}

// The title is read from the series field too, so one stored value has to serve two measures.
const FieldsByMeasure large_fields = {
    {M::PurchasePrice, {field("price", "price")}}, {M::PurchaseDate, {field("bought", "date")}},
    {M::Series, {field("series", "text")}},        {M::Number, {field("number", "number")}},
    {M::People, {field("people", "tags")}},        {M::Value, {field("value", "price")}},
    {M::Wish, {field("wish", "checkbox")}},        {M::Title, {field("series", "text")}},
};

// The store holds 2100 cards, more than are asked for: cards 1999 to 2099 must stay out of the
// figures, also when the base is read whole.
TEST_F(StatisticsQueries, ManyCardsAreReadWholeWithTheSameFiguresAsChosenOnes) {
  seed(large_collection(2100));
  std::vector<std::string> cards;
  for (int i = 0; i < 1999; ++i) cards.push_back("card-" + std::to_string(i));
  const std::vector<Field> counted = {field("value", "price"), field("people", "tags")};

  // Called for its effect on the selection, which the next line looks at; the entries are not
  // used.
  input(cards, large_fields, counted);
  EXPECT_EQ(chosen().size(), 1999u);
  auto through_selection = store().statistics(cards, large_fields, counted, Period::LastYear, kToday);
  ASSERT_TRUE(through_selection) << through_selection.error().message;

  // The same cards, the last one given twice: 2000 ids, read whole; the selection is left as it was.
  std::vector<std::string> twice = cards;
  twice.push_back(cards.back());
  // Puts a known selection in place first. A whole read that touched the table would leave
  // something other than card-5 in it.
  ASSERT_TRUE(store().choose(std::vector<std::string>{"card-5"}));
  input(twice, large_fields, counted);
  EXPECT_EQ(chosen(), (std::vector<std::string>{"card-5"}));
  auto read_whole = store().statistics(twice, large_fields, counted, Period::LastYear, kToday);
  ASSERT_TRUE(read_whole) << read_whole.error().message;

  // A card given twice must not count twice, so the two reports are equal although one list is
  // longer.
  EXPECT_EQ(json::canonical(report_value(read_whole->report, twice)),
            json::canonical(report_value(through_selection->report, cards)));
  for (const auto* figures : {&*through_selection, &*read_whole}) {
    // Cards 0 to 1998 bought in 2024 are the even ones, of which every fifth is a wish.
    EXPECT_EQ(figures->report.count, 1000);
    // Every tenth card is a wish: 0, 10, ... 1990 are 200 cards, all of them even and so bought in
    // 2024.
    EXPECT_EQ(figures->report.wished, 200);
    // Even cards reach a value of 68 at most, at 68, 138, 208 and so on. These numbers all leave 5
    // when divided by 7, so their title is S5 whichever comes first.
    EXPECT_EQ(figures->report.top.front().title, "S5");
    EXPECT_EQ(*figures->filled.get("value"), 1000);
    EXPECT_EQ(*figures->filled.get("people"), 1999);
    // Multiples of 3 from 0 to 1998 are 667 cards; the other 1332 are in fb.
    EXPECT_EQ(*figures->families.get("fa"), 667);
    EXPECT_EQ(*figures->families.get("fb"), 1332);
  }
}

// What the cards of one field hold, for the same report read from the base and built from these entries.
struct Held {
  // Each row is one field. Rows with the same measure count in the order of the table: where a
  // card holds both fields, the later row gives its entry.
  Measure measure;
  const char* field;
  const char* type;
  FieldType field_type;
  // Card number to its value, or to its elements for a field of elements.
  std::vector<std::pair<int, json::Value>> values;
  std::vector<std::pair<int, std::vector<std::string>>> elements = {};
};

// One table feeds two sides: the collection written to the base and the entries handed to the
// report in memory. The reports must agree for each period, with values that are hard to read on
// purpose, such as prices written as texts, days in several forms, names alike under folding and
// blank elements.
TEST_F(StatisticsQueries, TheCardsReadFromTheBaseGiveTheReportOfTheirEntries) {
  using model::statistics::testing::CardSpec;
  using model::statistics::testing::input_of;
  using J = json::Value;
  // Cards c0 to c9; c8 is left out of the cards given, c9 is in the bin.
  const std::vector<Held> table = {
      {M::Title,
       "f-title",
       "text",
       FieldType::Text,
       {{0, "Tibet"}, {1, "Am\u00e9rique"}, {5, "Dune"}, {9, "Jet"}}},
      {M::Series,
       "f-series",
       "text",
       FieldType::Text,
       {{0, "Tintin"}, {1, " tintin"}, {2, "Blake"}, {8, "Tintin"}}},
      {M::Number, "f-number", "number", FieldType::Number, {{0, 20}, {1, J("3")}, {2, 2.5}, {9, 1}}},
      {M::People,
       "f-people",
       "tags",
       FieldType::Tags,
       {},
       {{0, {"Herg\u00e9", "herge"}},
        {1, {"He\u0301rge\u0301"}},
        {2, {" Jacobs ", "  "}},
        {8, {"Herg\u00e9"}}}},
      {M::People, "f-author", "text", FieldType::Text, {{3, "Frank Herbert, Brian Herbert"}, {5, "Herbert"}}},
      {M::Year,
       "f-year",
       "number",
       FieldType::Number,
       {{0, 1960}, {1, 1932}, {2, 1999.5}, {3, J("1965")}, {9, 1950}}},
      {M::PurchasePrice,
       "f-price",
       "price",
       FieldType::Price,
       {{0, J("12,50 \u20ac")}, {1, 8}, {2, J("$3.25")}, {3, J()}, {4, 15}, {5, J("cher")}, {9, 99}}},
      {M::PurchaseDate,
       "f-bought",
       "date",
       FieldType::Date,
       {{0, "2024-06-01"},
        {1, "2025-02-10"},
        {2, "15.01.2025"},
        {3, "2024-06-01"},
        {4, "demain"},
        {9, "2024-06-01"}}},
      {M::PurchaseDate,
       "f-when",
       "dateTime",
       FieldType::DateTime,
       {{4, "2024-06-01T22:00:00.000Z"}, {5, "2025-03-01T10:00:00.000Z"}, {6, "2024-06-01T08:00:00.000Z"}}},
      {M::Value, "f-value", "price", FieldType::Price, {{0, 30}, {1, J("1 234,5 \u20ac")}, {4, 0}, {9, 500}}},
      {M::Wish, "f-wish", "checkbox", FieldType::Checkbox, {{4, true}, {5, false}, {9, true}}},
      {M::Split,
       "f-genre",
       "choice",
       FieldType::Choice,
       {{0, "BD"}, {1, "bd"}, {2, "Roman"}, {3, ""}, {5, "Roman"}, {6, "BD"}, {9, "BD"}}},
      {M::Loan,
       "f-loan",
       "loan",
       FieldType::Loan,
       {{0, js(R"({"borrower":"Marie","loanDate":"2025-01-10","returnDate":"2025-03-01"})")},
        {2, js(R"({"borrower":" ","loanDate":"2025-01-11"})")},
        {3, js(R"({"borrower":"Paul"})")},
        {9, js(R"({"borrower":"Jo"})")}}},
  };

  Collection c;
  c.family("fam", "Livres");
  auto id = [](int card) { return "c" + std::to_string(card); };
  for (int card = 0; card < 9; ++card) c.card(id(card), "fam");
  // Written as a line of its own because it needs trashedAt, which the cards made by card() above
  // do not set here.
  c.lines.put("cards", "c9",
              json::object({{"familyId", "fam"},
                            {"trashedAt", Collection::at},
                            {"updatedAt", Collection::at},
                            {"updatedBy", Collection::by}}));
  const std::vector<std::string> given = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"};
  // One spec per card given, in the same order, so that card number n is at index n; give() relies
  // on this.
  std::vector<CardSpec> specs;
  for (const std::string& card : given) specs.push_back(CardSpec{card, {}});
  FieldsByMeasure fields;
  std::vector<Field> counted;
  std::map<std::string, std::int64_t> holding;
  for (const Held& held : table) {
    c.field(held.field, "fam", held.field, held.type);
    fields[held.measure].push_back(field(held.field, held.type));
    counted.push_back(field(held.field, held.type));
    // A later field of a measure replaces what an earlier one gave the card.
    auto give = [&](int card, model::statistics::Entry entry) {
      // Cards 8 and 9 are written to the base but kept out of the expected entries, since they are
      // not among the cards given.
      if (card >= static_cast<int>(given.size())) return;
      // Counted before an earlier entry is replaced: card 4 has a day in both f-bought and f-when,
      // so it counts for both fields while its entry comes from f-when alone.
      ++holding[held.field];
      auto& entries = specs[static_cast<std::size_t>(card)].entries;
      std::erase_if(entries, [&](const auto& e) { return e.first == held.measure; });
      entries.emplace_back(held.measure, std::move(entry));
    };
    for (const auto& [card, value] : held.values) {
      c.value(id(card), held.field, value);
      give(card, {model::conversion::FieldContent::value(value), held.field_type});
    }
    for (const auto& [card, texts] : held.elements) {
      double rank = 0;
      for (const std::string& text : texts) c.item(id(card), held.field, text, ++rank);
      // The elements are read in the order of their texts.
      std::vector<std::string> in_order = texts;
      std::ranges::sort(in_order);
      give(card, {model::conversion::FieldContent::items(std::move(in_order)), held.field_type});
    }
  }
  seed(c);

  // Through the selection, and read whole with unknown ids added past its limit.
  for (std::size_t unknown : {std::size_t{0}, CollectionStore::most_chosen_for_statistics}) {
    std::vector<std::string> cards = given;
    for (std::size_t i = 0; i < unknown; ++i) cards.push_back("unknown-" + std::to_string(i));
    // The expected input has to match the longer list of cards: the unknown ids are added to its
    // cards, and each measure's list is lengthened with empty places, as those cards hold nothing.
    Input padded = input_of(specs);
    for (std::size_t i = 0; i < unknown; ++i) padded.cards.push_back(cards[given.size() + i]);
    for (auto& [measure, list] : padded.values) list.resize(cards.size());
    for (const Period period : {Period::All, Period::TwelveMonths, Period::ThisYear, Period::LastYear}) {
      SCOPED_TRACE(std::string(period.name()) + (unknown ? ", read whole" : ", through the selection"));
      auto read = store().statistics(cards, fields, counted, period, kToday);
      ASSERT_TRUE(read) << read.error().message;
      EXPECT_EQ(json::canonical(report_value(read->report, cards)),
                json::canonical(report_value(model::statistics::report(padded, period, kToday), cards)));
      for (const Held& held : table)
        EXPECT_EQ(*read->filled.get(held.field), holding[held.field]) << held.field;
      // The cards c0 to c7; the unknown ids have no family and must not change the count.
      EXPECT_EQ(*read->families.get("fam"), 8);
    }
  }
}

// The stored values come in the order of the index, equal ones together: a value the same as the row before
// is the same value only when it is stored the same way, text or JSON.
TEST_F(StatisticsQueries, EqualStoredTextsAreOneValueOnlyWhenStoredTheSameWay) {
  // The same characters are stored as a text for c0 and c3 and as JSON for c1 and c2. In the index
  // they lie side by side, so a reader that compared the characters alone would carry one card's
  // reading over to the next.
  Collection c;
  c.family("fam", "Livres")
      .field("f-loan", "fam", "Pr\u00eat", "loan")
      .field("f-genre", "fam", "Genre", "tags");
  const std::string lent = R"({"borrower":"Marie"})";
  const std::vector<std::string> cards = {"c0", "c1", "c2", "c3"};
  for (const std::string& card : cards) c.card(card, "fam");
  c.value("c0", "f-loan", json::Value(lent)).value("c3", "f-loan", json::Value(lent));
  c.value("c1", "f-loan", js(lent)).value("c2", "f-loan", js(lent));
  c.item("c0", "f-genre", "BD", 1).item("c1", "f-genre", "BD", 1).item("c2", "f-genre", "Roman", 1);
  c.item("c3", "f-genre", "BD", 1);
  seed(c);
  const FieldsByMeasure fields = {{M::Loan, {field("f-loan", "loan")}},
                                  {M::Split, {field("f-genre", "tags")}}};

  auto read = store().statistics(cards, fields, {}, Period::All, kToday);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(json::canonical(report_value(read->report, cards)),
            json::canonical(
                report_value(model::statistics::report(input(cards, fields), Period::All, kToday), cards)));
  std::vector<std::string> lent_cards;
  for (const auto& loan : read->report.loans) lent_cards.push_back(loan.card);
  // A text that looks like a loan is not one: only the two cards with stored JSON are lent.
  EXPECT_EQ(lent_cards, (std::vector<std::string>{"c1", "c2"}));
  ASSERT_EQ(read->report.split.size(), 2u);
  // The largest bar is BD, with c0, c1 and c3; Roman has c2 alone.
  EXPECT_EQ(read->report.split[0].count, 3);
}

TEST_F(StatisticsQueries, ACardNumberedNearTheEndOfTheRangeIsReadWithoutATableOfThatSize) {
  Collection c;
  c.card("small", "fam").value("small", "price", 3);
  seed(c);
  // 2^62 still fits a signed 64-bit number, but a table with a place for each number up to it
  // could not be held in memory.
  const std::int64_t huge = std::int64_t{1} << 62;
  auto crafted = store().in_one_transaction([&](CollectionStore& s) -> sqlite::Result<void> {
    // Both numbers exist because seed() has already stored the field and the family with the card
    // "small"; they are used below without a check.
    auto price = s.known_number("price");
    auto family = s.known_number("fam");
    if (auto put = s.db().run("INSERT INTO uuid (n, uuid) VALUES (?, 'huge')", {huge}); !put) return put;
    if (auto put = s.db().run("INSERT INTO card (n, family, at, by) VALUES (?, ?, 0, 1)", {huge, *family});
        !put)
      return put;
    return s.db().run("INSERT INTO val (card, field, v, j, at, by) VALUES (?, ?, 40.5, 0, 0, 1)",
                      {huge, *price});
  });
  ASSERT_TRUE(crafted) << crafted.error().message;
  // The rows were written by plain SQL, past the store's put(), so the numbers it remembers are
  // dropped before it looks for "huge".
  store().forget_numbers();

  // Both through the selection and read whole (with unknown ids to pass the limit).
  for (std::size_t unknown : {std::size_t{0}, std::size_t{2000}}) {
    std::vector<std::string> cards = {"huge", "small"};
    for (std::size_t i = 0; i < unknown; ++i) cards.push_back("unknown-" + std::to_string(i));
    const std::vector<Field> price = {field("price", "price")};
    auto figures = store().statistics(cards, {{M::PurchasePrice, price}}, price, Period::All, kToday);
    ASSERT_TRUE(figures) << figures.error().message;
    // 3 + 40.5, both exact in binary, so the sum can be compared without a tolerance.
    EXPECT_EQ(figures->report.paid, 43.5);
    EXPECT_EQ(figures->report.paid_count, 2);
    EXPECT_EQ(*figures->filled.get("price"), 2);
    EXPECT_EQ(*figures->families.get("fam"), 2);
  }
}

// A collection of two families whose fields are of every kind, drawn from small pools so that many cards hold
// the same stored value: texts and numbers for the same measure, days of every shape, prices as texts, JSON
// in a text field, loans of every form, elements blank or alike under folding, cards in the bin.
struct Varied {
  Collection collection;
  FieldsByMeasure fields;
  std::vector<Field> counted;
  std::vector<std::string> cards;
};

Varied varied_collection() {
  Varied v;
  Collection& c = v.collection;
  c.family("fb", "Livres", 1).family("fr", "Disques", 2);
  struct Spec {
    const char* id;
    const char* family;
    const char* type;
    std::optional<Measure> measure;
  };
  // The order decides which field wins when a card holds several of one measure: the later one, so
  // "title2" goes before "title". Fields without a measure are counted but not read for the
  // report, and "hologram" is the name of no type.
  const Spec specs[] = {
      {"title", "fb", "text", M::Title},
      {"title2", "fb", "longText", M::Title},
      {"series", "fb", "text", M::Series},
      {"series-tags", "fb", "tags", M::Series},
      {"number", "fb", "number", M::Number},
      {"number-text", "fb", "text", M::Number},
      {"people", "fb", "tags", M::People},
      {"people-text", "fb", "text", M::People},
      {"year", "fb", "number", M::Year},
      {"year-day", "fb", "date", M::Year},
      {"price", "fb", "price", M::PurchasePrice},
      {"price-text", "fb", "text", M::PurchasePrice},
      {"bought", "fb", "date", M::PurchaseDate},
      {"bought-at", "fb", "dateTime", M::PurchaseDate},
      {"value", "fb", "price", M::Value},
      {"wish", "fb", "checkbox", M::Wish},
      {"wish-text", "fb", "text", M::Wish},
      {"split", "fb", "choice", M::Split},
      {"split-tags", "fb", "tags", M::Split},
      {"stars", "fb", "stars", M::Split},
      {"loan", "fb", "loan", M::Loan},
      {"url", "fb", "url", M::Loan},
      {"image", "fb", "image", M::Title},
      {"gallery", "fb", "gallery", M::People},
      {"odd", "fb", "hologram", M::Series},
      {"r-title", "fr", "text", M::Title},
      {"r-people", "fr", "tags", M::People},
      {"r-price", "fr", "price", M::PurchasePrice},
      {"r-bought", "fr", "dateTime", M::PurchaseDate},
      {"r-split", "fr", "text", M::Split},
      {"r-loan", "fr", "loan", M::Loan},
      {"r-notes", "fr", "longText", std::nullopt},
      {"keywords", "fb", "tags", std::nullopt},
  };
  for (const Spec& spec : specs) {
    c.field(spec.id, spec.family, spec.id, spec.type);
    if (spec.measure) v.fields[*spec.measure].push_back(field(spec.id, spec.type));
    v.counted.push_back(field(spec.id, spec.type));
  }
  // Two odd requests on purpose: a field asked for twice and one that the collection does not
  // have.
  v.counted.push_back(field("people", "tags"));
  v.counted.push_back(field("gone", "text"));

  using J = json::Value;
  // Besides plain days there are some that do not exist, such as the 30th of February, other
  // forms, blanks and a number. 2025-03-15 is kToday itself, and 2024-03-16 lies just under a year
  // before it.
  const std::vector<J> days = {J("2024-06-01"), J("2025-02-10"), J("15.01.2025"), J("2024-50-01"),
                               J("demain"),     J(""),           J(" "),          J("2024-02-30"),
                               J("2025-03-15"), J("2024-03-16"), J("2023-12-31"), J(20240601)};
  const std::vector<J> instants = {J("2024-06-01T22:00:00.000Z"), J("2025-03-01T10:00:00.000Z"), J("hier")};
  const std::vector<J> prices = {J(12), J(8.5), J("12,50 \u20ac"), J("$3.25"), J("cher"), J(""), J(0), J(-4)};
  const std::vector<J> names = {
      J("Tintin"), J("tintin"), J(" Tintin "), J("Ast\u00e9rix"),         J("Aste\u0301rix"),
      J(""),       J("  "),     J(7),          js(R"({"name":"Tintin"})")};
  const std::vector<std::string> people = {"Herg\u00e9",
                                           "herge",
                                           "He\u0301rge\u0301",
                                           " Jacobs ",
                                           "  ",
                                           "Goscinny",
                                           "Uderzo",
                                           "Frank Herbert, Brian Herbert",
                                           "a",
                                           "b",
                                           "c",
                                           "d",
                                           "e",
                                           "f",
                                           "g"};
  // Beside the loans proper: a blank borrower, none at all, a plain text, a number, and a text
  // whose characters spell a loan without being stored as JSON.
  const std::vector<J> loans = {
      js(R"({"borrower":"Marie","loanDate":"2025-01-10","returnDate":"2025-03-01"})"),
      js(R"({"borrower":" ","loanDate":"2025-01-11"})"),
      js(R"({"borrower":"Paul"})"),
      js(R"({"borrower":"Jo","loanDate":"2024-12-01","returnDate":"2026-01-01"})"),
      J("Paul"),
      J(3),
      js(R"({"loanDate":"2025-01-11"})"),
      J(R"({"borrower":"Paul"})")};
  const std::vector<J> wishes = {J(true), J(false), J("true"), J("Oui")};
  const std::vector<J> numbers = {J(1), J(2), J(3), J(20), J(2.5), J(600), J("4"), J("quatre")};
  // A fixed seed gives the same collection on every run, so a failure can be repeated. The draws
  // form one sequence: adding, removing or moving a draw below changes the values of all the cards
  // after it.
  std::uint32_t seed = 7;
  // A linear congruential generator, wrapping at 32 bits. The low eight bits are dropped because
  // they repeat after few steps. From 7 the first state is 3429651764, shifted to 13397077, so
  // draw(10) gives 7. n must not be 0.
  const auto draw = [&](std::size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>((seed >> 8) % n);
  };
  const auto pick = [&](const std::vector<J>& pool) { return pool[draw(pool.size())]; };
  // True about in_ten times out of ten. The first draw, 7, is below 8, so card 0 gets its r-title.
  const auto some = [&](int in_ten) { return static_cast<int>(draw(10)) < in_ten; };
  for (int i = 0; i < 420; ++i) {
    // Every fifth card is a record and the others are books, giving 84 and 336.
    const bool book = i % 5 != 0;
    const std::string id = (i % 50 == 7 ? "c\u00e9-" : "c-") + std::to_string(i);
    // Cards 3, 43, ... 403 are in the bin. They are still given to the statistics below unless
    // another rule leaves them out.
    if (i % 40 == 3) {
      c.lines.put("cards", id,
                  json::object({{"familyId", book ? "fb" : "fr"},
                                {"trashedAt", Collection::at},
                                {"updatedAt", Collection::at},
                                {"updatedBy", Collection::by}}));
    } else {
      c.card(id, book ? "fb" : "fr");
    }
    // Multiples of 13 are stored but not given, so their rows must be passed over. Cards 5, 102,
    // 199, 296 and 393 are given twice in a row.
    if (i % 13 != 0) v.cards.push_back(id);
    if (i % 97 == 5) v.cards.push_back(id);
    if (!book) {
      if (some(8)) c.value(id, "r-title", "Disque " + std::to_string(i % 30));
      if (some(7)) c.item(id, "r-people", people[draw(people.size())], 1);
      if (some(6)) c.value(id, "r-price", pick(prices));
      if (some(7)) c.value(id, "r-bought", pick(instants));
      if (some(8)) c.value(id, "r-split", J(people[draw(people.size())]));
      if (some(2)) c.value(id, "r-loan", pick(loans));
      if (some(5)) c.value(id, "r-notes", "notes");
      continue;
    }
    if (some(9)) c.value(id, "title", "Livre " + std::to_string(i % 60));
    if (some(2)) c.value(id, "title2", pick(names));
    if (some(6)) c.value(id, "series", pick(names));
    if (some(2)) c.item(id, "series-tags", people[draw(people.size())], 1);
    if (some(6)) c.value(id, "number", pick(numbers));
    if (some(2)) c.value(id, "number-text", pick(numbers));
    // None to three people per card; the ranks start at 1, and a text may be drawn more than once.
    for (int k = 0, n = static_cast<int>(draw(4)); k < n; ++k)
      c.item(id, "people", people[draw(people.size())], k + 1.0);
    // The first text of a card's elements names a bar that it opens.
    if (i == 1) c.item(id, "people", "herge", 5).item(id, "people", "Herg\u00e9", 6);
    if (some(2)) c.value(id, "people-text", J(people[draw(people.size())]));
    if (some(7)) c.value(id, "year", J(1900 + static_cast<int>(draw(130))));
    if (some(3)) c.value(id, "year-day", pick(days));
    if (some(7)) c.value(id, "price", pick(prices));
    if (some(2)) c.value(id, "price-text", pick(prices));
    if (some(7)) c.value(id, "bought", pick(days));
    if (some(3)) c.value(id, "bought-at", pick(instants));
    if (some(5)) c.value(id, "value", pick(prices));
    if (some(2)) c.value(id, "wish", pick(wishes));
    if (some(1)) c.value(id, "wish-text", pick(wishes));
    // Drawn from the first nine texts only, so the same genre recurs on many cards.
    if (some(8)) c.value(id, "split", J(people[draw(9)]));
    if (some(3)) c.item(id, "split-tags", people[draw(people.size())], 1);
    if (some(3)) c.value(id, "stars", J(static_cast<int>(draw(6))));
    if (some(1)) c.value(id, "loan", pick(loans));
    if (some(1)) c.value(id, "url", pick(loans));
    if (some(1)) c.value(id, "image", "cover.jpg");
    if (some(2)) c.item(id, "gallery", "g" + std::to_string(draw(3)) + ".jpg", 1);
    if (some(3)) c.value(id, "odd", "x");
    for (int k = 0, n = static_cast<int>(draw(3)); k < n; ++k)
      c.item(id, "keywords", people[draw(people.size())], k + 1.0);
  }
  // An id the base does not know, given along with the real cards.
  v.cards.push_back("nobody");
  return v;
}

// Compares two ways to the same report: statistics(), which works on the base, and the entries of
// input() passed to the report in memory. It covers both ways of choosing cards, one or several
// connections, and each period: sixteen reports over one collection.
TEST_F(StatisticsQueries, TheStatisticsOfEveryFieldKindAreThoseOfTheirEntriesReadOneByOne) {
  const Varied varied = varied_collection();
  seed(varied.collection);
  // The threshold is the size from which reads are shared: 0 lets any base qualify, and the
  // largest number lets none.
  for (const bool shared : {false, true}) {
    // On the store's connection alone, and on several at once as a large base is read.
    store().set_shared_reads_from(shared ? 0 : std::numeric_limits<std::int64_t>::max());
    for (const std::size_t unknown : {std::size_t{0}, CollectionStore::most_chosen_for_statistics}) {
      std::vector<std::string> cards = varied.cards;
      for (std::size_t i = 0; i < unknown; ++i) cards.push_back("unknown-" + std::to_string(i));
      // Read once per list of cards and used for the four periods, since the entries do not depend
      // on the period.
      const Input entries = input(cards, varied.fields, varied.counted);
      for (const Period period : {Period::All, Period::TwelveMonths, Period::ThisYear, Period::LastYear}) {
        SCOPED_TRACE(std::string(period.name()) + (unknown ? ", read whole" : ", through the selection") +
                     (shared ? ", on several connections" : ""));
        auto read = store().statistics(cards, varied.fields, varied.counted, period, kToday);
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(json::canonical(report_value(read->report, cards)),
                  json::canonical(report_value(model::statistics::report(entries, period, kToday), cards)));
        EXPECT_EQ(read->filled.size(), entries.filled.size());
        // The sizes are compared first, so that a field or family present on one side alone is
        // noticed too.
        for (const auto& [id, count] : entries.filled) EXPECT_EQ(*read->filled.get(id), count) << id;
        EXPECT_EQ(read->families.size(), entries.families.size());
        for (const auto& [id, count] : entries.families) EXPECT_EQ(*read->families.get(id), count) << id;
      }
    }
  }
}

// The cards holding something in a counted field no measure reads are told apart by the runs of numbers the
// cards given make, up to a limit, and past it one by one; the fields of nearly every card are counted whole
// less the rows of the cards left out: each gives the counts of the rows handed out.
TEST_F(StatisticsQueries, CardsGivenInRunsOfNumbersCountWhatTheyHoldAsCardsGivenOneByOne) {
  Collection c;
  c.family("fam", "Livres");
  c.field("price", "fam", "Prix", "price")
      .field("authors", "fam", "Auteurs", "tags")
      .field("tags", "fam", "Mots", "tags")
      .field("notes", "fam", "Notes", "longText")
      .field("never", "fam", "Jamais", "text");
  // Taking every other card for one run more than the limit reaches index 2 * limit, so at least 2
  // * limit + 1 cards are needed; the rest is spare.
  const int card_count = 2 * static_cast<int>(CollectionStore::most_runs_for_statistics) + 20;
  for (int i = 0; i < card_count; ++i) {
    const std::string id = "c-" + std::to_string(i);
    if (i == 5) {
      c.lines.put("cards", id,
                  json::object({{"familyId", "fam"},
                                {"trashedAt", Collection::at},
                                {"updatedAt", Collection::at},
                                {"updatedBy", Collection::by}}));
    } else {
      c.card(id, "fam");
    }
    // The fields differ in how many cards hold them: price and tags on two of three, authors on
    // three of four, notes on every second card and "never" on none. A card has i % 3 tags, so
    // some have two rows and must still count once. Each note is over 3000 characters long.
    if (i % 3 != 0) c.value(id, "price", i);
    if (i % 4 != 1) c.item(id, "authors", "A" + std::to_string(i % 5), 1);
    for (int k = 0; k < i % 3; ++k) c.item(id, "tags", k == 0 ? "a" : "b", k + 1.0);
    if (i % 2 == 0) c.value(id, "notes", std::string(3000, 'n') + std::to_string(i));
  }
  seed(c);
  const FieldsByMeasure fields = {{M::PurchasePrice, {field("price", "price")}},
                                  {M::People, {field("authors", "tags")}}};
  const std::vector<Field> counted = {field("price", "price"), field("authors", "tags"),
                                      field("tags", "tags"), field("notes", "longText"),
                                      field("never", "text")};

  // The cards in the order of their numbers.
  std::vector<std::pair<std::int64_t, std::string>> numbered;
  for (int i = 0; i < card_count; ++i) {
    const std::string id = "c-" + std::to_string(i);
    // The runs are made by the stored numbers, not by the ids, and the store gives those numbers
    // itself, so they are looked up after seeding.
    numbered.emplace_back(*store().known_number(id), id);
  }
  std::ranges::sort(numbered);
  // Counts the stretches of consecutive numbers among the cards: a run starts at the first number
  // and wherever the one before is not the direct predecessor, so 3, 4, 7 make two. The numbers
  // come out ascending because numbered is sorted.
  const auto runs_of = [&](const std::vector<std::string>& cards) {
    std::vector<std::int64_t> numbers;
    for (const auto& [number, id] : numbered)
      if (std::ranges::find(cards, id) != cards.end()) numbers.push_back(number);
    std::size_t runs = 0;
    for (std::size_t k = 0; k < numbers.size(); ++k) runs += k == 0 || numbers[k] != numbers[k - 1] + 1;
    return runs;
  };
  // Skipping one card each time means that no two numbers are neighbours, so each card is a run of
  // its own and the number of runs is exact. This is what lets the cases stand on the limit and
  // one past it.
  const auto every_other = [&](std::size_t runs) {
    std::vector<std::string> cards;
    for (std::size_t k = 0; k < 2 * runs; k += 2) cards.push_back(numbered[k].second);
    return cards;
  };
  std::vector<std::string> all;
  for (const auto& [number, id] : numbered) all.push_back(id);
  // One card in seven is left out, the rest go from the highest number down, and the first is
  // given again at the end: neither order nor repetition may change a count.
  std::vector<std::string> gapped;
  for (std::size_t k = numbered.size(); k-- > 0;)
    if (k % 7 != 3) gapped.push_back(numbered[k].second);
  gapped.push_back(gapped.front());
  // Every card but two before the runs, two between them and two after: each pair holds a price and notes.
  std::vector<std::string> all_but_six;
  for (std::size_t k = 0; k < numbered.size(); ++k)
    if (k > 1 && k != 40 && k != 41 && k + 2 < numbered.size()) all_but_six.push_back(numbered[k].second);
  // Too many cards left out for their rows to be walked apart.
  const std::vector<std::string> first_ten(all.begin(), all.begin() + 10);
  const std::size_t limit = CollectionStore::most_runs_for_statistics;
  const struct {
    const char* name;
    std::vector<std::string> cards;
    // The number of runs the case must make for its name to hold; 0 means that it is not checked.
    std::size_t runs;
  } cases[] = {
      {"every card", all, 0},
      {"runs up to the limit", every_other(limit), limit},
      {"runs past the limit", every_other(limit + 1), limit + 1},
      {"gaps, backwards, one card twice", gapped, 0},
      {"every card but a few before, between and after the runs", all_but_six, 0},
      {"the first cards alone", first_ten, 0},
      {"no card known", {}, 0},
  };
  // Every card makes a few runs: the numbers of a few other lines fall between them.
  EXPECT_LE(runs_of(all), limit);
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    if (one.runs != 0) {
      EXPECT_EQ(runs_of(one.cards), one.runs);
    }
    // Read whole: past the selection's limit with unknown ids, which have no number.
    std::vector<std::string> cards = one.cards;
    for (std::size_t i = 0; i < CollectionStore::most_chosen_for_statistics; ++i)
      cards.push_back("unknown-" + std::to_string(i));
    // The reference counts come from the entries handed out for the same list, unknown ids
    // included.
    const Input entries = input(cards, fields, counted);
    auto read = store().statistics(cards, fields, counted, Period::All, kToday);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(read->filled.size(), entries.filled.size());
    for (const auto& [id, count] : entries.filled) EXPECT_EQ(*read->filled.get(id), count) << id;
  }
  // Worked out by hand for every card: the trashed one counts as given.
  const Input whole = input(all, fields, counted);
  // Cards 0, 3, 6, ... have no price, and (n + 2) / 3 counts them rounding up: for 20 cards that
  // is 7, leaving 13. Tags are absent from the same cards. Card 5 is in the bin but has a price
  // and tags, and it is counted.
  EXPECT_EQ(*whole.filled.get("price"), card_count - (card_count + 2) / 3);
  EXPECT_EQ(*whole.filled.get("tags"), card_count - (card_count + 2) / 3);
  // The even numbers from 0 up, rounded up as well: 20 cards would give 10 and 21 would give 11.
  EXPECT_EQ(*whole.filled.get("notes"), (card_count + 1) / 2);
  EXPECT_EQ(*whole.filled.get("never"), 0);
}

}  // namespace
}  // namespace quillex::store
