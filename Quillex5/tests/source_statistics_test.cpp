// The statistics of the source a window shows: the report equals the core's for the same rows, fields and
// period; the choices of period and field change it; fills add up by label; a click on cards leaves the pane.
#include "Quillex5/model/statistics/source_statistics.hpp"

#include "Quillex5/model/card/card_rows.hpp"
#include "Quillex5/model/statistics/statistics_cards.hpp"
#include "Quillex5/model/table/column_commands.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"

namespace quillex::app::testing {
namespace {

using Measure = Statistics::Measure;
using Period = Statistics::Period;

// Drives the statistics of a window on a scheduler whose time the tests move by hand, and checks
// the published report against one asked of the core directly for the same cards, fields and
// period. A test opens a collection, shows the pane and runs the scheduler until idle before it
// reads anything, because showing the pane only queues the computation. The generation counts
// published reports, so the tests use it to tell a new computation from a report left as it was.
// Later tests swap the demo collection for a small shelf whose fills can be added up by hand.
class SourceStatisticsTest : public WindowTest {
 protected:
  SourceStatistics& statistics() { return model->part<SourceStatistics>(); }

  // The first field with the label wins, so the label should be unique in the source. A missing
  // label fails the test but returns an empty id, which lets the caller run on to its own
  // comparison.
  std::string field_id(const std::string& label) const {
    for (const Field& field : model->rows().source_fields())
      if (field.label == label) return field.id;
    ADD_FAILURE() << "no field " << label;
    return {};
  }

  // The core's own statistics of the rows shown, or of other cards, each measure read from the field of
  // that label.
  Statistics::Report core_report(const std::map<std::string, std::string>& labels, const std::string& period,
                                 std::optional<std::vector<std::string>> cards = std::nullopt) {
    // The core takes a list of field ids for each measure; here each list holds just the one field
    // found by its label.
    std::map<std::string, std::vector<std::string>> fields;
    for (const auto& [measure, label] : labels) fields[measure] = {field_id(label)};
    std::vector<std::string> counted;
    for (const Field& field : model->rows().source_fields()) counted.push_back(field.id);
    // The file read is the one named "demo", so a test must have opened that collection before
    // calling this. Today comes from the scheduler's clock, not the computer's, so that a period
    // such as "thisYear" is cut at the same day on both sides.
    return core_services::CollectionStore::statistics(model->context().collection_file("demo"),
                                                      cards ? *cards : shown_ids(), fields, counted, period,
                                                      today_key(scheduler->now()))
        .report;
  }

  // The keys are the core's names for the measures, the values the labels in the demo collection.
  // A test that chooses another field copies this map and changes one entry to get the report it
  // expects.
  const std::map<std::string, std::string> demo_fields = {{"title", "Titre"},
                                                          {"series", "Série"},
                                                          {"number", "Tome"},
                                                          {"people", "Auteurs"},
                                                          {"year", "Année"},
                                                          {"purchasePrice", "Prix d'achat"},
                                                          {"purchaseDate", "Date d'achat"},
                                                          {"value", "Cote"},
                                                          {"wish", "Souhaité"},
                                                          {"split", "Langue"},
                                                          {"loan", "Prêt"}};
};

TEST_F(SourceStatisticsTest, ThePaneShowsTheCoresReportOfTheRowsShownAndFollowsThePeriodAndTheFieldMenu) {
  open(demo("demo", 400));
  ASSERT_EQ(model->rows().shown().size(), 400u);
  statistics().set_shown(true);
  EXPECT_TRUE(model->sheets().shown(Sheet::Statistics));
  scheduler->run_until_idle();
  ASSERT_TRUE(statistics().report());
  EXPECT_EQ(*statistics().report(), core_report(demo_fields, "all"));
  EXPECT_EQ(statistics().generation(), 1);
  // The duration can be compared exactly because the test's time moves only when a test advances
  // it.
  EXPECT_EQ(statistics().status(), "Card statistics: 400, in 0 ms");
  EXPECT_EQ(statistics().count_text(), "Cards in the list: 400");

  statistics().choose_period(Period::ThisYear);
  scheduler->run_until_idle();
  // The choice is kept in the view settings under the same key that the core takes as its period.
  EXPECT_EQ(model->rows().view_settings().period, "thisYear");
  EXPECT_EQ(*statistics().report(), core_report(demo_fields, "thisYear"));
  EXPECT_EQ(statistics().count_text(),
            "Cards added in the period: " + std::to_string(statistics().report()->count) + ", out of 400");

  // Split reads the first choice field by default; the menu offers choice, text, tags and stars labels.
  EXPECT_EQ(statistics().fields(Measure::Split).front().label, "Langue");
  // Offered labels depend on the kind of field: a choice and a tag label are in the list, while
  // the number field "Tome" is not.
  const auto offered = statistics().offered_labels(Measure::Split);
  EXPECT_NE(std::ranges::find(offered, "Format"), offered.end());
  EXPECT_NE(std::ranges::find(offered, "Genres"), offered.end());
  EXPECT_EQ(std::ranges::find(offered, "Tome"), offered.end());
  statistics().choose_fields(Measure::Split, "Format");
  scheduler->run_until_idle();
  EXPECT_TRUE(statistics().has_chosen_fields(Measure::Split));
  auto by_format = demo_fields;
  by_format["split"] = "Format";
  EXPECT_EQ(*statistics().report(), core_report(by_format, "thisYear"));
  // One report for showing the pane, one for the period and one for the field: a count of 3 proves
  // that each change computed exactly once.
  EXPECT_EQ(statistics().generation(), 3);

  // Choosing what is already chosen saves nothing and computes nothing.
  statistics().choose_fields(Measure::Split, "Format");
  scheduler->run_until_idle();
  EXPECT_EQ(statistics().generation(), 3);
  // An empty choice removes the chosen field, so Split reads "Langue" again and the report matches
  // the unchanged demo map.
  statistics().choose_fields(Measure::Split, std::nullopt);
  statistics().choose_period(Period::All);
  scheduler->run_until_idle();
  EXPECT_EQ(*statistics().report(), core_report(demo_fields, "all"));
  EXPECT_EQ(statistics().caption({Measure::PurchaseDate, Measure::Value, Measure::PurchasePrice}),
            "Read from “Date d'achat”, “Cote” and “Prix d'achat”");
}

// A card's field menu names the field each measure reads and checks the choice: the role's field until
// another is chosen; a measure without a role offers its labels only.
TEST_F(SourceStatisticsTest, TheFieldMenuNamesTheFieldReadAndChecksTheChoice) {
  open(demo("demo", 50));
  using statistics_cards::FieldChoice;
  // The menus are a snapshot of the choices at the time of the call, so they are built again after
  // each change. They need neither a shown pane nor a computed report.
  const auto menus = [&] {
    return statistics_cards::field_menus(statistics(), {Measure::Value, Measure::Split});
  };
  // Gathers every checked entry rather than the first, so that a menu with two checks fails. An
  // empty label in the result stands for the entry that follows the role.
  const auto checked = [](const statistics_cards::FieldMenu& menu) {
    std::vector<std::optional<std::string>> on;
    for (const FieldChoice& choice : menu.choices)
      if (choice.checked) on.push_back(choice.label);
    return on;
  };
  auto shown = menus();
  ASSERT_EQ(shown.size(), 2u);
  const std::string value = SourceStatistics::measure_label(Measure::Value);
  EXPECT_EQ(shown[0].title, value + ": Cote");
  ASSERT_FALSE(shown[0].choices.empty());
  EXPECT_EQ(shown[0].choices.front(), (FieldChoice{"&By its role", std::nullopt, true}));
  // The braces make a list of one empty label, not an empty list: exactly one entry is checked,
  // and it is the role's.
  EXPECT_EQ(checked(shown[0]), std::vector<std::optional<std::string>>{std::nullopt});
  EXPECT_EQ(shown[1].title, SourceStatistics::measure_label(Measure::Split) + ": Langue");
  // Split has no role entry, so its first choice already carries a label, and the default "Langue"
  // is checked although nothing was chosen.
  EXPECT_TRUE(shown[1].choices.front().label.has_value());
  EXPECT_EQ(checked(shown[1]), std::vector<std::optional<std::string>>{"Langue"});

  statistics().choose_fields(Measure::Value, "Prix d'achat");
  shown = menus();
  EXPECT_EQ(shown[0].title, value + ": Prix d'achat");
  EXPECT_EQ(checked(shown[0]), std::vector<std::optional<std::string>>{"Prix d'achat"});
}

TEST_F(SourceStatisticsTest, ASearchComputesAgainAtOnceAndARereadAfterAPause) {
  open(demo("demo", 50));
  statistics().set_shown(true);
  scheduler->run_until_idle();
  ASSERT_EQ(statistics().generation(), 1);
  // No card matches this text. A search without results still publishes a report, with a count of
  // 0, instead of leaving the former one in place.
  model->showing().set_search("zzzz-nothing");
  scheduler->advance(Milliseconds(1000));
  scheduler->run_until_idle();
  EXPECT_EQ(statistics().generation(), 2);
  EXPECT_EQ(statistics().report()->count, 0);
  EXPECT_EQ(statistics().status(), "Card statistics: 0, in 0 ms");

  // A run of writes computes once, 0.6 s after the last.
  model->showing().set_search("");
  scheduler->advance(Milliseconds(1000));
  scheduler->run_until_idle();
  // Taken once the cleared search has settled, so that only the writes below can raise the count.
  const auto before = statistics().generation();
  for (int write = 0; write < 3; ++write) {
    // The requests fall at 0, 200 and 400 ms and the loop ends at 600 ms. A pause counted from the
    // first request would have ended by then; the unchanged generation shows that each request
    // starts the wait again.
    statistics().compute(SourceStatistics::kAfterWrite);
    scheduler->advance(Milliseconds(200));
    scheduler->run_until_idle();
  }
  EXPECT_EQ(statistics().generation(), before);
  // This brings the time to 599 ms after the last request, and the single millisecond that follows
  // completes the 600.
  scheduler->advance(Milliseconds(399));
  scheduler->run_until_idle();
  EXPECT_EQ(statistics().generation(), before);
  scheduler->advance(Milliseconds(1));
  scheduler->run_until_idle();
  EXPECT_EQ(statistics().generation(), before + 1);
  EXPECT_EQ(statistics().report()->count, 50);
}

// Ten books, of which the first four have a price, and five films that all have one. The films
// also have a text field labelled "Price" that no card fills, and no book has a "Kind", so labels
// shared within and across families can be checked with small numbers.
Shelf two_families_with_a_price() {
  Shelf shelf;
  shelf.family("B", "Books", 1).field("BP", "B", "Price", "price", 1).field("BC", "B", "Kind", "choice", 2);
  shelf.family("F", "Films", 2).field("FP", "F", "Price", "price", 1).field("FX", "F", "Price", "text", 2);
  for (int i = 0; i < 10; ++i) {
    const std::string id = "b" + std::to_string(i);
    if (i < 4)
      shelf.card(id, "B", "2024-01-03T10:00:00.000Z", {{"BP", 5}});
    else
      shelf.card(id, "B", "2024-01-03T10:00:00.000Z", {});
  }
  for (int i = 0; i < 5; ++i)
    shelf.card("f" + std::to_string(i), "F", "2024-01-03T10:00:00.000Z", {{"FP", 2}});
  return shelf;
}

TEST_F(SourceStatisticsTest, FieldsOfOneLabelMakeOneFillAndChosenFieldsOverrideTheDefault) {
  // For "Price" the filled values are 4 books + 5 films + 0 in the text field = 9, out of 10 + 5 +
  // 5 = 20 places. "Kind" has 0 out of the 10 books.
  open(shelf("shelf", two_families_with_a_price()));
  ASSERT_EQ(model->rows().shown().size(), 15u);
  statistics().set_shown(true);
  scheduler->run_until_idle();
  ASSERT_TRUE(statistics().report());
  // Two price fields of the films share the label: their family counts twice.
  EXPECT_EQ(statistics().filled(), (std::vector<StatisticsFill>{{"Price", 9, 20}, {"Kind", 0, 10}}));
  // The rows for display are in another order than the fills: "Kind", with 0 of 10, comes before
  // "Price", with 9 of 20.
  EXPECT_EQ(statistics_cards::fill_rows(statistics().filled()).front().label, "Kind");

  // No field has a role: the value reads nothing, and the caption says so with the role's name.
  EXPECT_TRUE(statistics().fields(Measure::Value).empty());
  EXPECT_EQ(statistics().fields(Measure::Split).size(), 1u);
  // The films' text field FX is left out although it has the same label, so looking up a label
  // does not return every field that carries it.
  EXPECT_EQ(statistics().field_ids("Price"), (std::vector<std::string>{"BP", "FP"}));
  // An id that no field has can be saved, but it is passed over when the fields are read, so the
  // measure reads nothing.
  ASSERT_TRUE(model->views().save_statistics_fields("value", std::vector<std::string>{"gone"}));
  EXPECT_TRUE(statistics().fields(Measure::Value).empty());
  // Ids saved explicitly are both kept, even though they belong to one family and one of them is
  // the text field that the label lookup leaves out.
  ASSERT_TRUE(model->views().save_statistics_fields("value", std::vector<std::string>{"FP", "FX"}));
  EXPECT_EQ(statistics().fields(Measure::Value).size(), 2u);
}

// The report's lists are positions in the rows shown when it was asked, sorted here against the base's
// order: each opens the cards that, asked alone, the core puts all in that month, series, bar or day.
TEST_F(SourceStatisticsTest, WhatAFigureOpensIsTheCardsHoldingItAmongTheRowsShown) {
  open(demo("demo", 2500));
  // Sorting before the pane is shown makes a position among the rows differ from one in the base's
  // order; without it, mixing up the two could go unnoticed.
  ColumnCommands(model).sort(1, false);
  scheduler->run_until_idle();
  statistics().set_shown(true);
  scheduler->run_until_idle();
  ASSERT_TRUE(statistics().report());
  // A copy, so that the references taken into it below stay valid whatever the statistics do with
  // their own report.
  const Statistics::Report report = *statistics().report();
  // Positions mean something only against this list of ids, so it must equal the rows shown, in
  // the same order.
  ASSERT_EQ(statistics().report_cards(), shown_ids());
  const auto opened = [&](const Statistics::CardPositions& positions) {
    return card_ids(positions, statistics().report_cards());
  };
  // Asks the core for a report of just the cards behind a figure. The set drops repeated ids, so
  // its size equals the number of positions only if no card is listed twice.
  const auto alone = [&](const Statistics::CardPositions& positions) {
    const auto ids = opened(positions);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), positions.size());
    return core_report(demo_fields, "all", ids);
  };
  // A missing bar gives -1, which cannot pass for a real count, not even 0.
  const auto count_of = [](const std::vector<bridge::StatisticsCount>& bars, const std::string& label) {
    const auto bar = std::ranges::find(bars, label, &bridge::StatisticsCount::label);
    return bar == bars.end() ? -1 : bar->count;
  };

  // Guards the front, back and best day read below, which would be undefined on an empty list or
  // an absent day.
  ASSERT_FALSE(report.months.empty() || report.series.empty() || report.people.empty() ||
               report.decades.empty() || report.split.empty() || !report.bestDay);
  const auto& month = report.months[report.months.size() / 2];
  const auto in_month = alone(month.cards);
  // A single month with the same count means that no card from another month slipped in and that
  // none of this month's was lost.
  ASSERT_EQ(in_month.months.size(), 1u);
  EXPECT_EQ(std::tuple(in_month.months[0].year, in_month.months[0].month, in_month.months[0].count),
            std::tuple(month.year, month.month, month.count));
  const auto& series = report.series.front();
  const auto in_series = alone(series.cards);
  ASSERT_EQ(in_series.series.size(), 1u);
  EXPECT_EQ(std::tuple(in_series.series[0].name, in_series.series[0].owned),
            std::tuple(series.name, series.owned));
  // The three lists have the same type of bar, so pointers to the members let one loop check them.
  // Other bars may appear beside the one looked for, as when a card names several people, so only
  // the bar with that label is compared.
  for (const auto bars :
       {&Statistics::Report::people, &Statistics::Report::decades, &Statistics::Report::split}) {
    const auto& bar = (report.*bars).back();
    EXPECT_EQ(count_of(alone(bar.cards).*bars, bar.label), bar.count) << bar.label;
  }
  const auto on_day = alone(report.bestDay->cards);
  ASSERT_TRUE(on_day.bestDay);
  EXPECT_EQ(std::tuple(on_day.bestDay->date, on_day.bestDay->count),
            std::tuple(report.bestDay->date, report.bestDay->count));

  // A click on the month chooses its cards and leaves the pane.
  statistics().choose_positions(month.cards);
  EXPECT_FALSE(statistics().shown());
  // The ids behind the report can still be read after the pane is left.
  const auto ids = opened(month.cards);
  EXPECT_EQ(model->chosen().selected(), std::set<std::string>(ids.begin(), ids.end()));
}

TEST_F(SourceStatisticsTest, ChoosingCardsKeepsThoseShownAndLeavesThePane) {
  open(shelf("shelf", two_families_with_a_price()));
  statistics().set_shown(true);
  scheduler->run_until_idle();
  // None of these cards is shown, so there is nothing to choose and the pane stays open.
  statistics().choose_cards({"gone", "also-gone"});
  EXPECT_TRUE(statistics().shown());
  // One known card is enough: the two unknown ids are dropped, and the selection, the card to
  // reveal and the count in the status all speak of "f3" alone.
  statistics().choose_cards({"gone", "nope", "f3"});
  EXPECT_FALSE(statistics().shown());
  EXPECT_EQ(model->chosen().selected(), (std::set<std::string>{"f3"}));
  ASSERT_TRUE(model->chosen().reveal_request());
  EXPECT_EQ(model->chosen().reveal_request()->card, "f3");
  EXPECT_EQ(model->writing().status(), "Cards chosen: 1");
}

// The base read by one computation serves the next: it learns the cards made since.
TEST_F(SourceStatisticsTest, TheNextComputationCountsTheCardsMadeSince) {
  open(shelf("shelf", two_families_with_a_price()));
  statistics().set_shown(true);
  scheduler->run_until_idle();
  ASSERT_EQ(statistics().report()->count, 15);
  card_rows::new_card(*model, "B");
  // A full second outlasts the 0.6 s pause that follows a write, so the new computation has run
  // when the count is read.
  scheduler->advance(Milliseconds(1000));
  scheduler->run_until_idle();
  ASSERT_EQ(model->rows().shown().size(), 16u);
  ASSERT_TRUE(statistics().shown());
  EXPECT_EQ(statistics().report()->count, 16);
  // The new book has no values: only the totals grow, "Price" from 20 to 21 and "Kind" from 10 to
  // 11, while the filled counts stay at 9 and 0.
  EXPECT_EQ(statistics().filled(), (std::vector<StatisticsFill>{{"Price", 9, 21}, {"Kind", 0, 11}}));
}

TEST_F(SourceStatisticsTest, HidingThePaneWhileItComputesPublishesNothing) {
  // Without a source the pane does not show.
  statistics().set_shown(true);
  EXPECT_FALSE(statistics().shown());
  open(shelf("shelf", two_families_with_a_price()));
  statistics().set_shown(true);
  // The pane is hidden before the scheduler has run, so the computation is still pending. Once the
  // scheduler is idle there must be neither a report nor a raised generation.
  statistics().set_shown(false);
  scheduler->run_until_idle();
  EXPECT_FALSE(statistics().report());
  EXPECT_EQ(statistics().generation(), 0);
}

}  // namespace
}  // namespace quillex::app::testing
