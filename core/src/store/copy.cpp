#include "store/copy.hpp"

#include <string>

#include "json/json.hpp"

namespace quillex::store::copy {

std::uint64_t LineVersion::text_bytes(std::uint64_t extra) const {
  constexpr std::uint64_t kOverhead = 40;
  if (const auto* line = as_line()) {
    std::string text;
    json::write(**line, text);
    return extra + kOverhead + text.size();
  }
  if (const auto* deleted = as_deleted()) {
    return extra + kOverhead + deleted->deleted_at.size() + deleted->deleted_by.size();
  }
  return 0;
}

}  // namespace quillex::store::copy
