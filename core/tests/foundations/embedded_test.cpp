/*
 * Compares the embedded French strings with their source file, and checks that unknown and empty
 * names give no document.
 */
#include "foundation/embedded.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

TEST(Embedded, HoldsTheSharedDocumentsByteForByte) {
  const auto fr = quillex::embedded::document("strings/fr.json");
  ASSERT_TRUE(fr.has_value());
  // Binary mode keeps line ends untranslated, so the bytes compare exactly.
  std::ifstream file(std::filesystem::path(QUILLEX_SOURCE_DIR) / "shared/strings/fr.json", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  EXPECT_EQ(*fr, bytes.str());
  EXPECT_FALSE(quillex::embedded::document("strings/none.json").has_value());
  EXPECT_FALSE(quillex::embedded::document("").has_value());
}
