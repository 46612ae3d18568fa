#include "base/problem.hpp"

namespace quillex::base {

BaseProblem BaseProblem::from_store_error(const store::sqlite::StoreError& error) {
  if (error.code) {
    switch (*error.code & 0xFF) {
      case 5:
        return busy(error.display());
      case 13:
        return full(error.display());
      default:
        break;
    }
  }
  return refused(error.display());
}

std::string BaseProblem::display() const { return kind == Kind::Closed ? "the base is closed" : text; }

}  // namespace quillex::base
