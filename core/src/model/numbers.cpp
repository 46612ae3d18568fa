/*
 * Screens out NaN and extreme values first, since casting them to an integer would be undefined
 * behaviour.
 */
#include "model/numbers.hpp"

#include <cmath>

namespace quillex::model::numbers {

std::int64_t truncated(double value) {
  if (std::isnan(value)) return 0;
  if (value <= -2147483648.0) return -2147483648;
  if (value >= 2147483647.0) return 2147483647;
  return static_cast<std::int64_t>(value);
}

}  // namespace quillex::model::numbers
