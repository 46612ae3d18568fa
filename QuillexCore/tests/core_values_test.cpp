// Values the windows take from the core through the bindings: the lines of a collection made from a model
// file, the languages of a site and the transfers the site sheet offers, and the statistics vocabulary.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "QuillexCore/store/collection_models.hpp"
#include "QuillexCore/values/model_values.hpp"
#include "QuillexCore/values/site_values.hpp"
#include "QuillexCore/values/statistics_values.hpp"

namespace quillex::core_services {
namespace {

// Passed as the stamp to each call of lines below; the first test expects it back unchanged as
// updatedAt on both family lines.
const std::string made_at = "2026-03-01T10:00:00.000Z";

// Two families, each with a field, and one sample card of the first.
constexpr std::string_view model_file = R"({"id": "m", "name": "Books",
  "state": {"families": {"f1": {"name": "Book"}, "f2": {"name": "Comic"}},
            "fields": {"t1": {"familyId": "f1", "label": "Title", "type": "text"},
                       "t2": {"familyId": "f2", "label": "Title", "type": "text"}}},
  "samples": {"cards": {"c1": {"familyId": "f1"}}}})";

// A table missing from the state counts as 0, so a check for no cards passes whether the table is
// left out or present but empty.
std::size_t lines_of(const LineState& state, const std::string& table) {
  const auto found = state.tables.find(table);
  return found == state.tables.end() ? 0 : found->second.size();
}

TEST(CollectionModels, LinesOfAModelFileWithOrWithoutSamplesAndFamilies) {
  // The absent set of families stands for all of them, and the flag before it asks for the
  // samples: two families, two fields and the one sample card.
  const LineState all = CollectionModels::lines(model_file, made_at, "mac-1", true, std::nullopt);
  EXPECT_EQ(lines_of(all, "families"), 2u);
  EXPECT_EQ(lines_of(all, "fields"), 2u);
  EXPECT_EQ(lines_of(all, "cards"), 1u);
  // at() throws when the table is missing, which fails the test instead of letting the loop pass
  // over nothing.
  for (const auto& [id, line] : all.tables.at("families")) {
    EXPECT_EQ(*line.find("updatedAt")->as_string(), made_at);
    EXPECT_EQ(*line.find("updatedBy")->as_string(), "mac-1");
  }
  // Only the samples flag differs from the first call, and c1 is declared under samples alone, so
  // the cards go from 1 to 0.
  EXPECT_EQ(lines_of(CollectionModels::lines(model_file, made_at, "mac-1", false, std::nullopt), "cards"),
            0u);

  // Fields follow their family: choosing f2 keeps t2, whose familyId is f2, and drops t1. The name
  // Comic below shows that the family left is the chosen one and not merely the first.
  const LineState one =
      CollectionModels::lines(model_file, made_at, "mac-1", false, std::set<std::string>{"f2"});
  EXPECT_EQ(lines_of(one, "families"), 1u);
  EXPECT_EQ(lines_of(one, "fields"), 1u);
  EXPECT_EQ(*one.tables.at("families").begin()->second.find("name")->as_string(), "Comic");
  // An empty set is not an absent one: it chooses no family, so nothing is left. The samples are
  // asked for here, yet c1 goes too, since its family f1 is not among those chosen.
  EXPECT_EQ(CollectionModels::lines(model_file, made_at, "mac-1", true, std::set<std::string>{}).line_count(),
            0u);
}

TEST(CollectionModels, BytesThatAreNoModelAreRefused) {
  // The first bytes are not JSON at all; the second parse as an object with an id and a name but
  // carry no state. Both must end in the same refusal.
  for (const std::string_view bytes :
       {std::string_view("not json"), std::string_view(R"({"id": "m", "name": "N"})")}) {
    try {
      CollectionModels::lines(bytes, made_at, "mac-1", true, std::nullopt);
      // Reached only when lines returns without throwing. It records the failure with the bytes at
      // fault and lets the loop go on to the next input.
      ADD_FAILURE() << bytes;
    } catch (const bridge::BaseProblem& problem) {
      EXPECT_EQ(problem.kind, bridge::BaseProblem::Case::Refused);
      EXPECT_EQ(problem.message, "not a model of collection");
    }
  }
}

TEST(SiteValues, LanguagesComeFromTheCoreAndTransfersInTheSheetsOrder) {
  const auto languages = SiteCore::languages();
  EXPECT_FALSE(languages.empty());
  // Only the presence of English is required, so the core can gain languages without a change
  // here.
  EXPECT_NE(std::find(languages.begin(), languages.end(), "en"), languages.end());
  // Arrays compare element by element, so this pins the order as well as the members: ftps, then
  // sftp, then ftp.
  EXPECT_EQ(SiteTransfers::all_cases,
            (std::array{bridge::SiteTransfer::ftps, bridge::SiteTransfer::sftp, bridge::SiteTransfer::ftp}));
}

TEST(StatisticsValues, RolesAndTypesThatFeedEachMeasure) {
  for (const Statistics::Measure measure : Statistics::all_measures) {
    // Split and Loan are fed by field types; every other measure is fed by the role that bears its
    // own name, and then lists no types.
    const bool by_role = measure != Statistics::Measure::Split && measure != Statistics::Measure::Loan;
    EXPECT_EQ(Statistics::role(measure).has_value(), by_role) << measure.name();
    if (by_role) {
      EXPECT_EQ(*Statistics::role(measure), measure.name());
      EXPECT_TRUE(Statistics::types(measure).empty()) << measure.name();
    }
    // from_raw undoes name() for each measure; an empty result would not equal the measure and
    // would fail here.
    EXPECT_EQ(Statistics::Measure::from_raw(measure.name()), measure);
  }
  using T = model::schema::FieldType;
  EXPECT_EQ(Statistics::types(Statistics::Measure::Split),
            (std::vector<T>{T::Choice, T::Text, T::Tags, T::Stars}));
  EXPECT_EQ(Statistics::types(Statistics::Measure::Loan), std::vector<T>{T::Loan});
  // Spelling counts: a leading capital, an underscore or lost inner capitals give no value rather
  // than the nearest one.
  EXPECT_FALSE(Statistics::Measure::from_raw("Title"));
  EXPECT_FALSE(Statistics::Measure::from_raw("purchase_price"));
  EXPECT_FALSE(Statistics::Period::from_raw("twelvemonths"));
  EXPECT_EQ(Statistics::all_periods.back().name(), "lastYear");
}

TEST(StatisticsValues, ReportsCompareFieldByFieldWithAnAbsentGainApart) {
  Statistics::Report a = Statistics::empty_report();
  Statistics::Report b = Statistics::empty_report();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.busiestRatio, 0.0);
  EXPECT_TRUE(a.months.empty());
  // A gain of 0.0 is a known gain and differs from none, so the two reports part here although all
  // their other members agree.
  b.gain = 0.0;
  EXPECT_NE(a, b);
  a.gain = 0.0;
  // Leaves the reports equal, which holds only because an empty report already has no busiest
  // month.
  a.busiestMonth = std::nullopt;
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace quillex::core_services
