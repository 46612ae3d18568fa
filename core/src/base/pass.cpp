#include "base/pass.hpp"

namespace quillex::base::pass {

std::map<std::string, std::int64_t> HeldDeletions::counts_by_table() const {
  std::map<std::string, std::int64_t> counts;
  for (const auto& [table, n] : held_.counts_by_table()) counts.emplace(table, static_cast<std::int64_t>(n));
  return counts;
}

}  // namespace quillex::base::pass
