#pragma once

// The steps of a report that place the owned cards in time and group them by what they hold, on what the
// report has computed before them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/statistics_facts.hpp"

namespace quillex::model::statistics::detail {

struct Shared {
  const Facts& facts;
  std::span<const std::string> cards;
  // The owned cards of the period, in position order.
  CardPositions owned;
  // 0 when today has no year.
  std::int64_t year_of_today = 0;
};

// months, curve, best_day, busiest_month, busiest_ratio.
void add_dates(const Shared& shared, StatisticsReport& report);
// series, series_count, whole_series.
void add_series(const Shared& shared, StatisticsReport& report);
// people, people_count.
void add_people(const Shared& shared, StatisticsReport& report);
// decades.
void add_decades(const Shared& shared, StatisticsReport& report);
// split, split_others.
void add_split(const Shared& shared, StatisticsReport& report);

}  // namespace quillex::model::statistics::detail
