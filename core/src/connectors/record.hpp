#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillex::connectors::record {

// A date of a web record of which only some parts are known.
struct PartialDate {
  std::int64_t year = 0;
  std::optional<std::int64_t> month;
  std::optional<std::int64_t> day;

  // YYYY-MM-DD when the month and the day are known and name a real day; nothing otherwise.
  std::optional<std::string> day_text() const;
};

// An author or a series of a source, chosen to narrow a search.
struct WebBadge {
  std::string kind;  // "author" or "series"
  std::string id;    // its id at its source
};

}  // namespace quillex::connectors::record
