/*
 * Answers with a view of a literal, valid throughout the run.
 */
#include "foundation/version.hpp"

namespace quillex {

std::string_view core_version() { return "0.1.0"; }

}  // namespace quillex
