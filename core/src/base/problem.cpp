/*
 * Sorts a store's error into the kinds of problem a caller can tell apart, keeping the error's
 * text.
 */
#include "base/problem.hpp"

namespace quillex::base {

// The first test that holds decides, so their order matters; Refused takes what is left.
BaseProblem BaseProblem::from_store_error(const store::sqlite::StoreError& error) {
  if (error.is_busy()) return busy(error.display());
  if (error.is_full()) return full(error.display());
  if (error.is_read_only()) return read_only(error.display());
  if (error.maybe_written()) return maybe_written(error.display());
  if (error.of_absent_card) return erased(error.display());
  return refused(error.display());
}

std::string BaseProblem::display() const { return kind == Kind::Closed ? "the base is closed" : text; }

}  // namespace quillex::base
