#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace quillex::connectors::testing {

// The bytes of an answer fixture, by its path under the connectors' fixtures; a missing or empty one fails
// the test.
inline std::string fixture(const std::string& path) {
  std::ifstream file(std::string(QUILLEX_TEST_FIXTURES) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  EXPECT_FALSE(text.str().empty()) << path;
  return text.str();
}

}  // namespace quillex::connectors::testing
