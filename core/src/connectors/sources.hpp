#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connectors/record.hpp"

namespace quillex::connectors::sources {

// What a source is asked in one search.
struct Ask {
  std::vector<record::WebBadge> badges;

  // The id of the first badge of the kind (compared under canonical equivalence), or nothing.
  std::optional<std::string> badge(std::string_view kind) const;
};

}  // namespace quillex::connectors::sources
