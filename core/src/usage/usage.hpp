#pragma once

// The once-a-day anonymous usage count: whether this installation counts itself today, keeps or renews its
// random id, and the address of the one request that makes the count. Stateless: the application keeps the
// memory in its preferences (never in a collection, never synchronised) and hands it in with every call.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::usage {

struct UsageMemory {
  std::optional<std::string> id;        // 32 lower-case hexadecimal digits
  std::optional<std::string> since;     // the local day the id was drawn, YYYY-MM-DD
  std::optional<std::string> sent_day;  // the last local day counted, YYYY-MM-DD
  friend bool operator==(const UsageMemory&, const UsageMemory&) = default;
};

// What the application tells of itself, which the core cannot read.
struct UsageContext {
  std::string app_version;  // 5.0.9
  std::string os_version;   // 15.6.1
  std::string locale;       // fr_FR
  std::vector<std::string> features;
};

struct UsageNext {
  UsageMemory memory;              // what to keep, whatever it was
  std::optional<std::string> url;  // the address to call now, when a count is due
  friend bool operator==(const UsageNext&, const UsageNext&) = default;
};

// What to do today, the system's local day, the count's address being `address` (the application's setting).
// With `enabled` false the id and its day are forgotten.
UsageNext usage_next(const UsageMemory& memory, const UsageContext& context, bool enabled,
                     std::string_view address);
// The same decision on a given local day (YYYY-MM-DD).
UsageNext usage_next_on(const UsageMemory& memory, const UsageContext& context, bool enabled,
                        std::string_view address, const std::string& today);

// Whether an id drawn on `since` must be drawn again on `today`: 13 months later, the day lowered to the
// renewal month's length. An unreadable day counts as expired.
bool expires_by(std::string_view since, std::string_view today);
// A fresh id: a random version-4 UUID without its dashes.
std::string new_id();
// A system version reduced to its major and minor numbers: 15.6.1 gives 15.6, 26 gives 26.0.
std::string os_version(std::string_view version);
// The kind-of-use word of the feature words.
std::string offer(const std::vector<std::string>& features);
// The count's address: the usage address, "?cache=" and the six parts joined by "_", "&v=" and the version.
std::string url(std::string_view address, const UsageContext& context, std::string_view id);
// The system's local day now.
std::string today();

}  // namespace quillex::usage
