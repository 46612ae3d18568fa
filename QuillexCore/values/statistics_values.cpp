/*
 * Tells where a measure finds its data by default: Split and Loan have no role and rely on field
 * types, while the other measures give their name and an empty list.
 */
#include "QuillexCore/values/statistics_values.hpp"

namespace quillex::core_services::Statistics {

using model::schema::FieldType;

std::optional<std::string_view> role(Measure measure) {
  if (measure == Measure::Split || measure == Measure::Loan) return std::nullopt;
  return measure.name();
}

std::vector<FieldType> types(Measure measure) {
  if (measure == Measure::Split)
    return {FieldType::Choice, FieldType::Text, FieldType::Tags, FieldType::Stars};
  if (measure == Measure::Loan) return {FieldType::Loan};
  return {};
}

}  // namespace quillex::core_services::Statistics
