#pragma once

#include <cstdint>

namespace quillex::model::numbers {

// A JSON number as a whole number of the model (a card layout's cells): 0 for a value that is not a
// number, else clamped to -2147483648 … 2147483647 and truncated towards zero.
std::int64_t truncated(double value);

}  // namespace quillex::model::numbers
