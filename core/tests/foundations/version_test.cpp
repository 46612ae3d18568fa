/*
 * Pins the core's version text to the exact string "0.1.0".
 */
#include "foundation/version.hpp"

#include <gtest/gtest.h>

TEST(CoreVersion, IsTheReleasedVersion) { EXPECT_EQ(quillex::core_version(), "0.1.0"); }
