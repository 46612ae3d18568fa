/*
 * Reads the journal limits out of the API contract, which is JSON, and keeps the embedded
 * contract's limits for the whole process. Both numbers must be there as whole numbers, or there
 * are no limits at all.
 */
#include <cmath>

#include "foundation/embedded.hpp"
#include "foundation/made_once.hpp"
#include "journal/integer_rule.hpp"
#include "journal/storage.hpp"

namespace quillex::journal {

std::optional<std::int64_t> integer_of(const json::Read* value) {
  const std::optional<double> number = value ? value->as_number() : std::nullopt;
  // 3.0 gives 3 and 3.5 gives nothing. NaN fails the comparison with itself, and the bound lies
  // below 2^63, about 9.22e18, so the cast cannot overflow.
  if (!number || std::trunc(*number) != *number || std::fabs(*number) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

std::optional<JournalLimits> JournalLimits::of_contract(std::string_view contract) {
  const std::optional<json::Read> read = json::parse(contract);
  const json::Read* info = read ? read->get("info") : nullptr;
  const json::Read* limits = info ? info->get("x-limits") : nullptr;
  if (!limits) return std::nullopt;
  const std::optional<std::int64_t> batch = integer_of(limits->get("maxBatchBytes"));
  const std::optional<std::int64_t> images = integer_of(limits->get("maxImagesPerRequest"));
  if (!batch || !images) return std::nullopt;
  return JournalLimits{*batch, *images};
}

namespace {

std::optional<JournalLimits> embedded_limits() {
  const std::optional<std::string_view> contract = embedded::document("api/cloud.openapi.json");
  return contract ? JournalLimits::of_contract(*contract) : std::nullopt;
}

}  // namespace

const JournalLimits& JournalLimits::embedded() {
  static MadeOnce<JournalLimits> limits(&embedded_limits, "shared/api/cloud.openapi.json says its limits");
  return limits.get();
}

}  // namespace quillex::journal
