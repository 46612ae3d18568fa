#include "foundation/fatal.hpp"

#include <gtest/gtest.h>

TEST(Fatal, StopsWithItsMessage) {
  EXPECT_DEATH(quillex::fatal("broken precondition"), "quillex core stopped: broken precondition");
}
