/*
 * Looks up composed pairs and decimal digits in sorted tables, by binary search and by scan.
 */
#include "platform_text/unicode.hpp"

#include <algorithm>
#include <array>

namespace quillex::platform_text::unicode {

char32_t compose(char32_t first, char32_t second) {
  // Scalars fit in 21 bits, so each pair has its own key; the search needs the keys in ascending
  // order.
  const std::uint64_t key = (static_cast<std::uint64_t>(first) << 21) | second;
  const auto* begin = tables::composition_keys;
  const auto* end = begin + tables::kCompositionCount;
  const auto* found = std::lower_bound(begin, end, key);
  if (found == end || *found != key) return 0;
  return tables::composition_values[found - begin];
}

std::span<const Run> decimal_digit_runs() {
  // Built once, on the first call, so the returned span stays valid.
  static const auto runs = [] {
    std::array<Run, tables::kDecimalDigitRunCount> out{};
    for (unsigned i = 0; i < tables::kDecimalDigitRunCount; ++i) {
      out[i] = {tables::decimal_digit_runs[i][0], tables::decimal_digit_runs[i][1]};
    }
    return out;
  }();
  return runs;
}

bool is_decimal_digit(char32_t c) {
  for (const auto& run : tables::decimal_digit_runs) {
    // Runs ascend, so no later one can hold `c`.
    if (c < run[0]) return false;
    if (c <= run[1]) return true;
  }
  return false;
}

}  // namespace quillex::platform_text::unicode
