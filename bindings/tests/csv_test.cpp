// The CSV export's functions called through the shared library.
#include <gtest/gtest.h>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::bridge {
namespace {

TEST(CsvFunctions, ProposeTheSeparatorAndNameTheFolder) {
  EXPECT_EQ(csvDefaultSeparator(std::nullopt, " , "), CsvSeparator::semicolon);
  EXPECT_EQ(csvDefaultSeparator(std::string("\t"), ","), CsvSeparator::tab);
  EXPECT_EQ(csvDefaultSeparator(std::string(", "), "."), CsvSeparator::comma);
  EXPECT_EQ(csvFolderName("Livres"), "Livres (CSV)");
}

}  // namespace
}  // namespace quillex::bridge
