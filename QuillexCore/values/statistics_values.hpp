#pragma once

// The statistics vocabulary of the windows: the core's measures, periods and report (the bindings' record,
// compared field by field), with what a measure reads by default: the field of a role, or else a field of
// one of some types.
//
//   if (auto role = Statistics::role(Statistics::Measure::Series)) field = field_with_role(*role);

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "model/schema.hpp"
#include "model/statistics.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::core_services::Statistics {

using namespace model::statistics;
using Report = bridge::StatisticsReport;

// The report of no card: every count and sum 0, every list empty, no gain, best day or busiest month. (A
// report declared without braces holds whatever its memory held.)
inline Report empty_report() { return Report{}; }

inline constexpr std::array<Measure, Measure::kCount> all_measures = {
    Measure::Title, Measure::Series,        Measure::Number,       Measure::People,
    Measure::Year,  Measure::PurchasePrice, Measure::PurchaseDate, Measure::Value,
    Measure::Wish,  Measure::Split,         Measure::Loan};
inline constexpr std::array<Period, Period::kCount> all_periods = {Period::All, Period::TwelveMonths,
                                                                   Period::ThisYear, Period::LastYear};

// The id of the role whose field feeds the measure: the measure's own name, none for split and loan.
std::optional<std::string_view> role(Measure measure);
// The field types the measure reads when no role feeds it: split reads a choice, text, tags or stars
// field, loan a loan field; the others none.
std::vector<model::schema::FieldType> types(Measure measure);

}  // namespace quillex::core_services::Statistics
