#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "json/reader.hpp"
#include "json/value.hpp"

namespace quillex::testing {

// The value of a JSON text written by the test; a failure of the test, and null, when it does not read.
inline json::Value parsed(std::string_view text) {
  auto value = json::decode(text);
  if (!value) ADD_FAILURE() << "not JSON: " << text;
  return value ? std::move(*value) : json::Value();
}

}  // namespace quillex::testing
