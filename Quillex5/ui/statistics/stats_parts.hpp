#pragma once

// What the statistics pane reads and changes: the window's statistics; its review of field roles, which the
// pane opens; the rows shown, whose changes it follows; the window's scheduling, whose clock moves its
// figures and dates its remarks; and the library's currency, read at each drawing.
//
//   auto* pane = new StatsView(parts);

#include <functional>
#include <memory>
#include <string>

#include "Quillex5/model/roles/role_review.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"

namespace quillex::app {

struct StatsParts {
  std::shared_ptr<SourceStatistics> statistics;
  std::shared_ptr<RoleReview> review;
  std::shared_ptr<const SourceRows> rows;
  Scheduling scheduling;
  std::function<std::string()> currency;
};

}  // namespace quillex::app
