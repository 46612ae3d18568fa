/*
 * Turns the reason a pass stopped into text by visiting the error's variant.
 */
#include "journal/errors.hpp"

namespace quillex::journal {

std::string PassError::display() const {
  // The visit needs an overload for each alternative, or it does not compile.
  struct Display {
    std::string operator()(const store::sqlite::StoreError& e) const { return e.message; }
    std::string operator()(const CloudError& e) const { return e.detail(); }
    std::string operator()(const Disk& e) const { return "disk: " + e.message; }
    std::string operator()(const Cancelled&) const { return "cancelled"; }
  };
  return std::visit(Display{}, error_);
}

}  // namespace quillex::journal
