#pragma once

// JSON objects written inline in the tests, member by member.

#include <initializer_list>
#include <string>
#include <utility>

#include "QuillexCore/values/json_value.hpp"

namespace quillex::core_services {

inline JSONValue object(std::initializer_list<std::pair<std::string, JSONValue>> members) {
  JSONValue::Object out;
  for (const auto& [key, value] : members) out.set(key, value);
  return out;
}

}  // namespace quillex::core_services
