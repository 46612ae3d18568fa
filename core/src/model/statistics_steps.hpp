#pragma once

// The steps of a report that place the owned cards in time and group them by what they hold, on what the
// report has computed before them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/statistics.hpp"

namespace quillex::model::statistics::detail {

struct Shared {
  // By position: the card's day, price and value (prices and values only for owned cards).
  std::vector<std::optional<std::string>> days;
  std::vector<std::optional<double>> prices;
  std::vector<std::optional<double>> values;
  // The owned cards of the period, in position order.
  std::vector<std::size_t> owned;
  // 0 when today has no year.
  std::int64_t year_of_today = 0;
};

// months, curve, best_day, busiest_month, busiest_ratio.
void add_dates(const Input& input, const Shared& shared, StatisticsReport& report);
// series, series_count, whole_series, people, people_count, decades, split, split_others.
void add_groups(const Input& input, const Shared& shared, StatisticsReport& report);

}  // namespace quillex::model::statistics::detail
