/*
 * Returns the core's version as an owned string and puts JSON text in canonical form, handing back
 * an ImportProblem when that fails.
 */
#include "boundary/generated/bodies.hpp"
#include "boundary/problems.hpp"
#include "foundation/version.hpp"
#include "json/json.hpp"

namespace quillex::boundary::bodies {

std::string core_version() { return std::string(quillex::core_version()); }

std::expected<std::string, ImportProblem> canonical_json(std::string json) {
  auto canonical = json::canonical_json(json);
  if (!canonical) return std::unexpected(problems::lowered(canonical.error()));
  // Moved so that the text is not copied.
  return std::move(*canonical);
}

}  // namespace quillex::boundary::bodies
