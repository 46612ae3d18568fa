/*
 * Checks the statistics report on small collections whose figures can be worked out by hand. Most
 * tests build an Input from card specs, run the report for a period and a given today, and compare
 * the members under test as JSON; the others read the report's fields. Today is passed in as text,
 * so the results do not hang on the clock. The last test changes the time zone of the whole
 * process and puts it back, so it must not run beside other threads that read the environment or
 * local time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "instant/zone.hpp"
#include "statistics/report_support.hpp"

namespace quillex::model::statistics {
namespace {

using namespace testing;
using M = Measure;

// The periods are worked out from this day: the twelve months run from 2024-03-16 to 2025-03-15,
// this year is 2025 and last year 2024.
const char* const kToday = "2025-03-15";

TEST(StatisticsInput, EntriesAreFoundByPositionAndNeverFail) {
  Input none({});
  // Title gets a list without entries and Series gets no list at all; looking up position 0 has to
  // give null for both.
  none.values[M::Title];
  EXPECT_EQ(none.entry(M::Title, 0), nullptr);
  EXPECT_EQ(none.entry(M::Series, 0), nullptr);

  // The same id twice gets the same entry at both places; an id in another normalisation finds its entry.
  Input input = input_of({{"c\u00e9", {{M::Title, value("Tintin")}}}});
  // Changing the cards makes the positions in input.values stale, so the values are rebuilt below
  // for these three. Positions 0 and 2 are the same word with a composed and a decomposed accent,
  // and position 1 has no entry.
  input.cards = {"c\u00e9", "x", "ce\u0301"};
  EntriesByCard by_card;
  by_card[M::Title].insert("c\u00e9", {FieldContent::value(json::Value("Tintin")), FieldType::Text});
  by_card[M::Series];
  input.values = Input::by_card(input.cards, std::move(by_card));
  EXPECT_EQ(title(input.entry(M::Title, 0)), "Tintin");
  EXPECT_EQ(input.entry(M::Title, 1), nullptr);
  EXPECT_EQ(title(input.entry(M::Title, 2)), "Tintin");
  // A measure without entries still gets one place per card, here 3.
  EXPECT_EQ(input.values.at(M::Series).size(), 3u);
  // The first position past the three cards.
  EXPECT_EQ(input.entry(M::Title, 3), nullptr);

  EXPECT_EQ(title(nullptr), "");
  auto blank = value("  \n ");
  EXPECT_EQ(title(&blank), "");
  // The content is text like a title's, but the image type rules it out.
  auto image = value("cover.jpg", FieldType::Image);
  EXPECT_EQ(title(&image), "");
  auto padded = value("  Tintin au Tibet ");
  EXPECT_EQ(title(&padded), "Tintin au Tibet");
}

TEST(StatisticsReport, OfNoCardIsEmpty) {
  // Names each member report_value writes. Sums and counts are 0 and lists are empty, while gain,
  // best day and busiest month are null. A member added to report_value has to be added here by
  // hand, because only the keys given are compared.
  expect_members(report_of(input_of({}), Period::All, kToday), R"({
    "count":0,"owned":0,"wished":0,"paid":0,"paidCount":0,"value":0,"valueCount":0,"worth":0,"worthCount":0,
    "gain":null,"gainCount":0,"months":[],"curve":[],"series":[],"seriesCount":0,"wholeSeries":0,"people":[],
    "peopleCount":0,"decades":[],"split":[],"splitOthers":0,"top":[],"loans":[],"bestDay":null,
    "busiestMonth":null,"busiestRatio":0})");
}

TEST(StatisticsReport, PeriodsPickCardsByTheirPurchaseDay) {
  // One card and whether the period takes it in. Without a `day` the card has no purchase date
  // entry at all, and `type` is the field type the day is stored under.
  struct Case {
    const char* today;
    Period period;
    std::optional<const char*> day;
    bool in;
    FieldType type = FieldType::Date;
  };
  // The twelve months leave out the same day a year earlier and include today, but not tomorrow.
  // This year and last year look at the year alone, so 2025-12-31 is in when today is 2025-01-01.
  // For 2024-02-29 the limit is the text 2023-02-29: no calendar has that day, yet it sorts
  // between 2023-02-28 and 2023-03-01. A card without a purchase day counts in the whole time
  // only.
  const Case cases[] = {
      {kToday, Period::All, std::nullopt, true},
      {kToday, Period::TwelveMonths, std::nullopt, false},
      {kToday, Period::ThisYear, std::nullopt, false},
      {kToday, Period::LastYear, std::nullopt, false},
      {kToday, Period::TwelveMonths, "2024-03-15", false},
      {kToday, Period::TwelveMonths, "2024-03-16", true},
      {kToday, Period::TwelveMonths, "2025-03-15", true},
      {kToday, Period::TwelveMonths, "2025-03-16", false},
      {kToday, Period::LastYear, "2024-12-31", true},
      {kToday, Period::LastYear, "2025-01-01", false},
      {kToday, Period::LastYear, "2023-12-31", false},
      {"2025-01-01", Period::ThisYear, "2025-12-31", true},
      {"2025-01-01", Period::ThisYear, "2024-12-31", false},
      // A leap day: a year before is the same text a year earlier.
      {"2024-02-29", Period::TwelveMonths, "2023-02-28", false},
      {"2024-02-29", Period::TwelveMonths, "2023-03-01", true},
      // A day stored in another form is read as a day first.
      {kToday, Period::ThisYear, "05/03/2025", true, FieldType::Text},
      {kToday, Period::ThisYear, "2025-02-30", true},
      // Without a year today gives the year 0.
      {"soon", Period::ThisYear, "2025-01-01", false},
      {"soon", Period::LastYear, "2025-01-01", false},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<M, Entry>> entries;
    if (c.day) entries.emplace_back(M::PurchaseDate, date(*c.day, c.type));
    const StatisticsReport r = report(input_of({{"c1", entries}}), c.period, c.today);
    // The failure text names the case, and the loop goes on to the remaining ones.
    EXPECT_EQ(r.count, c.in ? 1 : 0) << c.today << " " << c.period.name() << " " << c.day.value_or("none");
    // None of these cards is a wish, so a card that counts is also owned.
    EXPECT_EQ(r.owned, r.count);
  }
}

TEST(StatisticsReport, SumsTheMoneyOfOwnedCardsAndListsTheMostValued) {
  // Paid is 10 + 20 + 7 = 37 over three cards, and value is 15 + 12 + 30 + 30 = 87 over four.
  // Worth takes the value, or the price where there is no value: 15 + 12 + 30 + 7 + 30 = 94 over
  // five. Gain needs both on one card: (15 - 10) + (12 - 20) = -3 over two.
  const Reported r = report_of(
      input_of({
          {"both-gain", {{M::PurchasePrice, number(10)}, {M::Value, number(15)}, {M::Title, value("Un")}}},
          {"both-loss", {{M::PurchasePrice, value("20,00 €")}, {M::Value, number(12, FieldType::Number)}}},
          {"value-only", {{M::Value, number(30)}}},
          {"price-only", {{M::PurchasePrice, number(7)}}},
          {"wish",
           {{M::Wish, value(true, FieldType::Checkbox)},
            {M::PurchasePrice, number(100)},
            {M::Value, number(500)}}},
          {"wish-as-text", {{M::Wish, value("true")}, {M::Value, number(30)}}},
          {"nothing", {}},
      }),
      Period::All, kToday);
  // The wish is in the count of 7 but in none of the sums, nor in the top list despite its 500.
  // The text "true" makes no wish, so that card is owned and its 30 counts. A card with a price
  // alone is not listed in the top.
  expect_members(r, R"({
    "count":7,"owned":6,"wished":1,"paid":37,"paidCount":3,"value":87,"valueCount":4,"worth":94,"worthCount":5,
    "gain":-3,"gainCount":2,
    "top":[{"card":"value-only","title":"","value":30,"paid":null},
           {"card":"wish-as-text","title":"","value":30,"paid":null},
           {"card":"both-gain","title":"Un","value":15,"paid":10},
           {"card":"both-loss","title":"","value":12,"paid":20}]})");

  const StatisticsReport even = report(input_of({
                                           {"a", {{M::PurchasePrice, number(10)}, {M::Value, number(15)}}},
                                           {"b", {{M::PurchasePrice, number(15)}, {M::Value, number(10)}}},
                                       }),
                                       Period::All, kToday);
  // The gains 5 and -5 cancel out to a present 0, unlike the null of a report where no card has
  // both amounts. The assertion stops the test before an empty gain is read.
  ASSERT_TRUE(even.gain);
  EXPECT_EQ(*even.gain, 0.0);

  // Seven valued cards for a list that holds five: v7 comes first though it was added last, the
  // equal ones follow from v1, and v5 and v6 drop out.
  std::vector<CardSpec> six;
  for (const char* id : {"v1", "v2", "v3", "v4", "v5", "v6"}) six.push_back({id, {{M::Value, number(8)}}});
  six.push_back({"v7", {{M::Value, number(9)}}});
  std::vector<std::string> top;
  for (const auto& valued : report(input_of(six), Period::All, kToday).top) top.push_back(valued.card);
  EXPECT_EQ(top, (std::vector<std::string>{"v7", "v1", "v2", "v3", "v4"}));
}

TEST(StatisticsReport, ListsEveryCardLentOutOldestLoanFirst) {
  // Decodes the text, so the entry holds a JSON object as a loan field does; the "no-object" card
  // below holds plain text instead.
  auto loan = [](const char* text) { return value(js(text), FieldType::Loan); };
  // A loan is late once its return day is before today: 2025-03-14 is late, 2025-03-15 is not, and
  // a return date that is the number 3 counts as none. A blank borrower or a loan that is not an
  // object means the card is not lent.
  const Reported r = report_of(
      input_of({
          {"recent",
           {{M::Loan, loan(R"({"borrower":"  Marie  ","loanDate":"2023-05-01","returnDate":"2025-03-14"})")},
            {M::Title, value("Dune")}}},
          {"undated", {{M::Loan, loan(R"({"borrower":"Paul","returnDate":"2025-03-15"})")}}},
          {"blank", {{M::Loan, loan(R"({"borrower":"   ","loanDate":"2020-01-01"})")}}},
          {"no-object", {{M::Loan, value("Marie")}}},
          {"wished-and-old",
           {{M::Loan, loan(R"({"borrower":"Léa","loanDate":"2021-01-10","returnDate":3})")},
            {M::Wish, value(true, FieldType::Checkbox)},
            {M::PurchaseDate, date("1999-01-01")}}},
      }),
      Period::ThisYear, kToday);
  // The count is 0 because no card was bought in 2025, yet the loans are listed: neither the
  // period nor the wish mark filters them. The loan without a date comes last, and the borrower's
  // outer spaces are gone.
  expect_members(r, R"({"count":0,"loans":[
    {"card":"wished-and-old","title":"","borrower":"Léa","since":"2021-01-10","late":false},
    {"card":"recent","title":"Dune","borrower":"Marie","since":"2023-05-01","late":true},
    {"card":"undated","title":"","borrower":"Paul","since":null,"late":false}]})");
}

// In the second report November has a value of 40 and no price, so the curve starts at paid 0 and
// value 40. December and January repeat it, as the wish adds nothing. February's price of 5 has no
// value beside it and counts for both: paid 5, value 45. The date before year 1 gives neither a
// month nor a point.
TEST(StatisticsReport, PlacesOwnedCardsInTimeByTheirPurchaseDay) {
  // One card: one month, one point.
  expect_members(report_of(input_of({{"c1",
                                      {{M::PurchaseDate, date("2024-05-10")},
                                       {M::PurchasePrice, number(12)},
                                       {M::Value, number(20)}}}}),
                           Period::All, kToday),
                 R"({"months":[{"year":2024,"month":5,"count":1,"paid":12,"cards":["c1"]}],
                     "curve":[{"year":2024,"month":5,"paid":12,"value":20}],"bestDay":null,"busiestMonth":null})");

  // A month without purchases repeats the month before; the curve crosses the year; a value without a price
  // adds nothing to what was paid. Days come from dates, instants and typed days alike.
  expect_members(
      report_of(
          input_of({
              {"feb",
               {{M::PurchaseDate, date("02/02/2025", FieldType::Text)}, {M::PurchasePrice, number(5)}}},
              {"nov",
               {{M::PurchaseDate, date("2024-11-30T23:30:00.000Z", FieldType::DateTime)},
                {M::Value, number(40)}}},
              {"wish", {{M::PurchaseDate, date("2024-12-01")}, {M::Wish, value(true, FieldType::Checkbox)}}},
              {"before-year-1", {{M::PurchaseDate, date("-0044-03-15")}}},
          }),
          Period::All, kToday),
      R"({"months":[{"year":2024,"month":11,"count":1,"paid":0,"cards":["nov"]},
                    {"year":2025,"month":2,"count":1,"paid":5,"cards":["feb"]}],
          "curve":[{"year":2024,"month":11,"paid":0,"value":40},{"year":2024,"month":12,"paid":0,"value":40},
                   {"year":2025,"month":1,"paid":0,"value":40},{"year":2025,"month":2,"paid":5,"value":45}]})");
}

// Month 50 keeps its own line in the months, but the curve steps through calendar months and has
// no point for it. Its 2 joins the next point instead: 1 in November and December, 1 + 2 = 3 in
// January, 3 + 4 = 7 in February.
TEST(StatisticsReport, AMonthNoCalendarHasCannotMakeTheCurveEndless) {
  // Dates shaped like days are taken as stored, months beyond 12 included.
  expect_members(report_of(input_of({
                               {"a", {{M::PurchaseDate, date("2024-11-03")}, {M::PurchasePrice, number(1)}}},
                               {"b", {{M::PurchaseDate, date("2024-50-01")}, {M::PurchasePrice, number(2)}}},
                               {"c", {{M::PurchaseDate, date("2025-02-01")}, {M::PurchasePrice, number(4)}}},
                           }),
                           Period::All, kToday),
                 R"({"months":[{"year":2024,"month":11,"count":1,"paid":1,"cards":["a"]},
                               {"year":2024,"month":50,"count":1,"paid":2,"cards":["b"]},
                               {"year":2025,"month":2,"count":1,"paid":4,"cards":["c"]}],
                     "curve":[{"year":2024,"month":11,"paid":1,"value":1},{"year":2024,"month":12,"paid":1,"value":1},
                              {"year":2025,"month":1,"paid":3,"value":3},{"year":2025,"month":2,"paid":7,"value":7}]})");

  // Here the impossible month is the last one. The curve stops at December with the points
  // October, November and December, and the last point takes in the amount of month 99: 1 + 2 = 3.
  const StatisticsReport last =
      report(input_of({
                 {"a", {{M::PurchaseDate, date("2024-10-03")}, {M::PurchasePrice, number(1)}}},
                 {"b", {{M::PurchaseDate, date("2024-99-01")}, {M::PurchasePrice, number(2)}}},
             }),
             Period::All, kToday);
  ASSERT_EQ(last.curve.size(), 3u);
  EXPECT_EQ(last.curve.back().month, 12);
  EXPECT_EQ(last.curve.back().paid, 3.0);
}

TEST(StatisticsReport, FindsTheBestDayAndTheBusiestMonth) {
  // The cards are named c0, c1 and so on in the order of `days`, each with a purchase date alone.
  auto dated = [](std::vector<const char*> days) {
    std::vector<CardSpec> specs;
    for (std::size_t i = 0; i < days.size(); ++i) {
      specs.push_back({"c" + std::to_string(i), {{M::PurchaseDate, date(days[i])}}});
    }
    return report_of(input_of(specs), Period::All, kToday);
  };
  auto best = [](const StatisticsReport& r) {
    return r.best_day ? r.best_day->date + "/" + std::to_string(r.best_day->count) : "none";
  };

  // At three cards each the earlier day wins, although it comes second in the input. Below, four
  // cards beat three on an earlier day, and two cards on one day are too few for a best day; three
  // are enough.
  EXPECT_EQ(best(dated({"2024-06-02", "2024-06-02", "2024-06-02", "2024-06-01", "2024-06-01", "2024-06-01"})),
            "2024-06-01/3");
  EXPECT_EQ(best(dated({"2024-06-01", "2024-06-01", "2024-06-01", "2024-06-02", "2024-06-02", "2024-06-02",
                        "2024-06-02"})),
            "2024-06-02/4");
  EXPECT_EQ(best(dated({"2024-06-01", "2024-06-01", "2024-06-02", "2024-06-03"})), "none");
  const Reported three = dated({"2024-06-01", "2024-06-01", "2024-06-01"});
  EXPECT_EQ(ids_at(three.best_day->cards, three.cards), (std::vector<std::string>{"c0", "c1", "c2"}));

  // 6 in March, 6 in May, 12 over the other months with fewer each.
  std::vector<const char*> days;
  // Months are counted across years: March and May have 6 each, January and December 2, the other
  // eight 1, which makes 24. The ratio sets the busiest month against the average one: 6 / (24 /
  // 12) = 3. The tie goes to March, the earlier month of the year, although the May purchases are
  // from the year before.
  for (int i = 0; i < 6; ++i) days.push_back("2023-03-10");
  for (int i = 0; i < 6; ++i) days.push_back("2022-05-10");
  for (const char* other :
       {"2023-01-02", "2023-02-03", "2023-04-04", "2023-06-05", "2023-07-06", "2023-08-07", "2023-09-08",
        "2023-10-09", "2023-11-10", "2023-12-11", "2024-01-12", "2024-12-13"}) {
    days.push_back(other);
  }
  const StatisticsReport busy = dated(days);
  EXPECT_EQ(busy.busiest_month, 3);
  EXPECT_EQ(busy.busiest_ratio, 3.0);

  // One card fewer than the 24 above: no busiest month is named, even with all the cards in June.
  const StatisticsReport few = dated(std::vector<const char*>(23, "2024-06-01"));
  EXPECT_FALSE(few.busiest_month);
  EXPECT_EQ(few.busiest_ratio, 0.0);
}

TEST(StatisticsReport, GathersSeriesWithTheirMissingNumbers) {
  std::vector<CardSpec> specs;
  // The id is made from the size before the card is added, so it equals the order of the calls.
  // The expected lists below count on that: an add put in the middle shifts the ids after it.
  auto add = [&](const char* series, std::optional<Entry> number_entry) {
    std::vector<std::pair<M, Entry>> entries{{M::Series, value(series)}};
    if (number_entry) entries.emplace_back(M::Number, *number_entry);
    specs.push_back({"c" + std::to_string(specs.size()), entries});
  };
  add("Les \u00c9toiles", number(1, FieldType::Number));
  add("  les etoiles", value("2"));
  add("Les Etoiles", number(4, FieldType::Number));
  add("Whole", number(1, FieldType::Number));
  add("Whole", number(2, FieldType::Number));
  add("Whole", number(3, FieldType::Number));
  add("One", number(1, FieldType::Number));
  add("Far", number(600, FieldType::Number));
  add("Far", number(2, FieldType::Number));
  add("Odd", number(2.5, FieldType::Number));
  add("Odd", number(0, FieldType::Number));
  add("Odd", number(1'000'001, FieldType::Number));
  add("Odd", number(7, FieldType::Number));
  add("Odd", number(7, FieldType::Number));
  add("Twice", number(3, FieldType::Number));
  add("Twice", number(3, FieldType::Number));
  add("   ", number(1, FieldType::Number));
  specs.push_back({"no-series", {{M::Number, number(1, FieldType::Number)}}});

  const Reported r = report_of(input_of(specs), Period::All, kToday);
  // Names match whatever their case, accents and outer spaces, and the first card's spelling is
  // shown. In "Odd" the numbers 2.5, 0 and 1000001 are ignored and the double 7 counts once,
  // leaving 1 to 6 missing. "Far" reaches 600, so its highest is 0 and nothing is listed as
  // missing. "One" lacks no number, yet a single number does not make a whole series. A blank name
  // is no series. Equal owned counts are ordered by name.
  expect_members(r, R"({"seriesCount":6,"wholeSeries":1,"series":[
    {"name":"Odd","owned":5,"highest":7,"missing":[1,2,3,4,5,6],"cards":["c9","c10","c11","c12","c13"]},
    {"name":"Les \u00c9toiles","owned":3,"highest":4,"missing":[3],"cards":["c0","c1","c2"]},
    {"name":"Whole","owned":3,"highest":3,"missing":[],"cards":["c3","c4","c5"]},
    {"name":"Far","owned":2,"highest":0,"missing":[],"cards":["c7","c8"]},
    {"name":"Twice","owned":2,"highest":3,"missing":[1,2],"cards":["c14","c15"]},
    {"name":"One","owned":1,"highest":1,"missing":[],"cards":["c6"]}]})");
}

TEST(StatisticsReport, KeepsTheMostOwnedSeriesAndCountsWholeOnesOverAll) {
  std::vector<CardSpec> specs;
  auto add = [&](std::string series, double n) {
    specs.push_back({"c" + std::to_string(specs.size()),
                     {{M::Series, value(series)}, {M::Number, number(n, FieldType::Number)}}});
  };
  // With Big and Huge this makes 15 series, and the list keeps 12. Tome 2 and Tome 10 get a third
  // card below and lead it; the rest follow by name with numbers compared as numbers, so 9 comes
  // before 11. Tome 13 falls off the list but is still among the 13 whole ones: both figures are
  // taken before the cut.
  for (int s = 1; s <= 13; ++s) {
    // Tome 1 … Tome 13, each numbered 1 and 2 (whole), the last two once more.
    add("Tome " + std::to_string(s), 1);
    add("Tome " + std::to_string(s), 2);
  }
  add("Tome 10", 2);
  add("Tome 2", 1);
  add("Big", 500);
  add("Huge", 501);

  const StatisticsReport r = report(input_of(specs), Period::All, kToday);
  EXPECT_EQ(r.series_count, 15);
  EXPECT_EQ(r.whole_series, 13);
  std::vector<std::string> names;
  for (const auto& s : r.series) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Tome 2", "Tome 10", "Tome 1", "Tome 3", "Tome 4", "Tome 5",
                                             "Tome 6", "Tome 7", "Tome 8", "Tome 9", "Tome 11", "Tome 12"}));

  // 500 is the highest number whose missing numbers are listed.
  specs = {};
  // `add` holds `specs` by reference, so emptying it also starts the ids again at c0.
  add("Big", 500);
  add("Huge", 501);
  const StatisticsReport edge = report(input_of(specs), Period::All, kToday);
  // Big lacks 1 to 499, which is 499 numbers. Huge, one number higher, gets a highest of 0 and an
  // empty list.
  EXPECT_EQ(edge.series[0].highest, 500);
  EXPECT_EQ(edge.series[0].missing.size(), 499u);
  EXPECT_EQ(edge.series[0].missing.back(), 499);
  EXPECT_EQ(edge.series[1].highest, 0);
  EXPECT_TRUE(edge.series[1].missing.empty());
}

TEST(StatisticsReport, CountsPeopleAndSplitValuesOncePerCard) {
  std::vector<CardSpec> specs{
      {"a", {{M::People, items({"Herg\u00e9", " herge ", "Jacobs"}, FieldType::Tags)}}},
      {"b", {{M::People, value("herge; Goscinny, Uderzo")}}},
      {"c", {{M::People, value("Herg\u00e9", FieldType::Choice)}}},
  };
  for (int i = 0; i < 8; ++i) {
    specs.push_back({"p" + std::to_string(i), {{M::People, value("Person " + std::to_string(i))}}});
  }
  // Card a names Hergé in two spellings and counts once. Card b's text is split at semicolons and
  // commas into three people. That makes 4 names and 8 persons, 12 in all, while the list keeps
  // ten, by count and then by label: Person 7 and Uderzo are cut.
  const Reported r = report_of(input_of(specs), Period::All, kToday);
  EXPECT_EQ(r.people_count, 12);
  ASSERT_EQ(r.people.size(), 10u);
  expect_members(r, R"({"people":[
    {"label":"Herg\u00e9","count":3,"cards":["a","b","c"]},
    {"label":"Goscinny","count":1,"cards":["b"]},{"label":"Jacobs","count":1,"cards":["a"]},
    {"label":"Person 0","count":1,"cards":["p0"]},{"label":"Person 1","count":1,"cards":["p1"]},
    {"label":"Person 2","count":1,"cards":["p2"]},{"label":"Person 3","count":1,"cards":["p3"]},
    {"label":"Person 4","count":1,"cards":["p4"]},{"label":"Person 5","count":1,"cards":["p5"]},
    {"label":"Person 6","count":1,"cards":["p6"]}]})");

  // Eight values: the cards of the seventh and eighth are the others, a card holding both counted once.
  std::vector<CardSpec> split;
  // Each of these six values has two cards. v7 has two as well, but its label sorts after them, so
  // it falls among the others with v8. The others are the cards "seven" and "both", hence 2, where
  // adding up the counts of v7 and v8 would give 3. The wish is not owned and is left out.
  for (const char* v : {"v1", "v2", "v3", "v4", "v5", "v6"}) {
    split.push_back({std::string("a-") + v, {{M::Split, value(v, FieldType::Choice)}}});
    split.push_back({std::string("b-") + v, {{M::Split, value(v, FieldType::Choice)}}});
  }
  split.push_back({"seven", {{M::Split, items({"v7"})}}});
  split.push_back({"both", {{M::Split, items({"v7", "v8"})}}});
  split.push_back({"wish", {{M::Split, items({"v8"})}, {M::Wish, value(true, FieldType::Checkbox)}}});
  const StatisticsReport s = report(input_of(split), Period::All, kToday);
  ASSERT_EQ(s.split.size(), 6u);
  EXPECT_EQ(s.split[0].label, "v1");
  EXPECT_EQ(s.split[5].label, "v6");
  EXPECT_EQ(s.split_others, 2);
}

TEST(StatisticsReport, GroupsYearsByDecade) {
  // A year counts from 1000 up to the year after today's: 999 and 2027 are out, 2026 is in. It may
  // come from a number, a text, a date or an instant, but 1995.5 is no year. The decade is the
  // year rounded down to ten, so 1987 and 1981 share 1980.
  std::vector<CardSpec> specs{
      {"too-old", {{M::Year, number(999, FieldType::Number)}}},
      {"next-year", {{M::Year, number(2026, FieldType::Number)}}},
      {"after-next", {{M::Year, value("2027")}}},
      {"dated", {{M::Year, date("1987-06-01")}}},
      {"whole", {{M::Year, number(1995.0, FieldType::Number)}}},
      {"half", {{M::Year, number(1995.5, FieldType::Number)}}},
      {"text", {{M::Year, value("1981")}}},
      {"instant", {{M::Year, date("1000-01-01T10:00:00.000Z", FieldType::DateTime)}}},
  };
  expect_members(report_of(input_of(specs), Period::All, kToday), R"({"decades":[
    {"label":"1000","count":1,"cards":["instant"]},{"label":"1980","count":2,"cards":["dated","text"]},
    {"label":"1990","count":1,"cards":["whole"]},{"label":"2020","count":1,"cards":["next-year"]}]})");
  // Without a year in today, none of these years lies within the limit.
  EXPECT_TRUE(report(input_of(specs), Period::All, "someday").decades.empty());
}

TEST(StatisticsReport, LocalDayOfTodayDecidesThePeriod) {
  // A purchase on the local day of today counts in the twelve months even when UTC is still on the day
  // before.
  struct Zone {
    // Sets TZ for the whole process until the object goes out of scope. The old value is copied
    // first, since setenv may invalidate the pointer getenv returned, and tzset makes the C
    // library read the new one.
    explicit Zone(const char* tz) {
      if (const char* now = std::getenv("TZ")) saved = now;
      setenv("TZ", tz, 1);
      tzset();
    }
    // Runs on an early return from a failed assertion too, so later tests keep their zone.
    ~Zone() {
      if (saved) {
        setenv("TZ", saved->c_str(), 1);
      } else {
        // A variable that was not set is removed again; an empty TZ would not mean the same as
        // none.
        unsetenv("TZ");
      }
      tzset();
    }
    std::optional<std::string> saved;
  };
  const Input input = input_of({{"c1", {{M::PurchaseDate, date("2025-03-15")}}}});
  {
    // POSIX zone texts count hours west of UTC, so -14 is 14 hours ahead: noon UTC on the 14th is
    // 02:00 on the 15th, the purchase day itself.
    Zone east("<+14>-14");
    auto today = zone::Zone::system().day_of_instant("2025-03-14T12:00:00.000Z");
    ASSERT_EQ(today, "2025-03-15");
    EXPECT_EQ(report(input, Period::TwelveMonths, *today).count, 1);
  }
  {
    // Ten hours behind UTC, 05:00 on the 15th is 19:00 on the 14th. The purchase is then dated
    // tomorrow and falls outside the twelve months.
    Zone west("<-10>10");
    auto today = zone::Zone::system().day_of_instant("2025-03-15T05:00:00.000Z");
    ASSERT_EQ(today, "2025-03-14");
    EXPECT_EQ(report(input, Period::TwelveMonths, *today).count, 0);
  }
}

}  // namespace
}  // namespace quillex::model::statistics
