#pragma once

// Lenient readers of the members of a line: a key is found under canonical equivalence, and a member of
// another kind reads as absent.

#include <optional>
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "json/value.hpp"

namespace quillex::model {

inline const std::string* borrowed_text(const json::Value& line, std::string_view key) {
  const json::Value* value = json::field(line, key);
  return value ? value->as_string() : nullptr;
}

inline std::optional<std::string> optional_text(const json::Value& line, std::string_view key) {
  if (const std::string* text = borrowed_text(line, key)) return *text;
  return std::nullopt;
}

// Any JSON number under "rank" as the nearest double; 0 for anything else.
inline double rank_of(const json::Value& line) {
  const json::Value* value = json::field(line, "rank");
  return value ? value->as_double().value_or(0.0) : 0.0;
}

}  // namespace quillex::model
