#pragma once

// The statistics of chosen cards as the application asks for them: measures and period by name, fields by
// id.
//
//   auto request = statistics_request(fields, "twelveMonths");   // before the base's lock
//   auto figures = statistics(store, *request, cards, counted, today);  // under it

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/problem.hpp"
#include "model/statistics.hpp"
#include "store/collection_store.hpp"

namespace quillex::base::model {

struct BaseStatistics {
  quillex::model::statistics::StatisticsReport report;
  // Counted field id to the cards holding something in it, for the counted fields that are there.
  quillex::model::statistics::Counts filled;
  // Family id to its chosen cards.
  quillex::model::statistics::Counts families;
};

// A measure's name and the ids of the fields given for it.
using FieldsByName = std::vector<std::pair<std::string, std::vector<std::string>>>;

struct StatisticsRequest {
  quillex::model::statistics::Period period;
  std::vector<std::pair<quillex::model::statistics::Measure, std::vector<std::string>>> fields;
};

// The names read: an unknown period is refused with "{}: no period", checked first, then the first
// unknown measure with "{}: no measure".
std::expected<StatisticsRequest, BaseProblem> statistics_request(const FieldsByName& fields,
                                                                 std::string_view period);

// The report of the cards over the request's period, today being the caller's local day. Fields that are
// no longer there are left out; unknown cards are not counted.
std::expected<BaseStatistics, BaseProblem> statistics(store::CollectionStore& store,
                                                      const StatisticsRequest& request,
                                                      std::span<const std::string> cards,
                                                      std::span<const std::string> counted,
                                                      std::string_view today);

// Cards a base keeps between two statistics of them, with the number of each (-1 for none) as the store's
// numbering `numbering` gave it: a window asking again for the rows it shows neither sends their ids again
// nor has each looked up.
struct KeptCards {
  std::vector<std::string> ids;
  std::vector<std::int64_t> numbers;
  std::uint64_t numbering = 0;
};

// `statistics` of the kept cards, their numbers brought up to date first: all of them when the store's
// numbering changed, else those of the ids that had none.
std::expected<BaseStatistics, BaseProblem> statistics(store::CollectionStore& store,
                                                      const StatisticsRequest& request, KeptCards& kept,
                                                      std::span<const std::string> counted,
                                                      std::string_view today);

}  // namespace quillex::base::model
