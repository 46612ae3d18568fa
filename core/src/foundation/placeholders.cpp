/*
 * Copies the pattern stretch by stretch, from one brace to the next, with `from` marking the first
 * character not yet copied.
 */
#include "foundation/placeholders.hpp"

namespace quillex {

std::string fill_places(std::string_view pattern, std::span<const PlaceValue> values) {
  std::string out;
  out.reserve(pattern.size());
  std::size_t from = 0;
  for (std::size_t open = pattern.find('{'); open != std::string_view::npos; open = pattern.find('{', from)) {
    const std::size_t close = pattern.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = pattern.substr(open + 1, close - open - 1);
    const PlaceValue* value = nullptr;
    for (const PlaceValue& candidate : values)
      if (candidate.first == name) value = &candidate;
    // Just the brace is passed over, so a place opening inside the unmatched text is still found:
    // with a value for "b" alone, "{a{b}" keeps "{a" and fills "{b}".
    if (!value) {
      out.append(pattern, from, open + 1 - from);
      from = open + 1;
      continue;
    }
    out.append(pattern, from, open - from);
    out.append(value->second);
    from = close + 1;
  }
  out.append(pattern, from);
  return out;
}

}  // namespace quillex
