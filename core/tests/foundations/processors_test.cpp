#include "foundation/processors.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>

// A process pinned to one processor shares its work out as one that has no other: the count is the
// processors it may run on, not those the machine has.
TEST(Processors, APinnedProcessCountsTheProcessorsItMayRunOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) std::exit(2);
        int first = 0;
        while (!CPU_ISSET(first, &allowed)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) std::exit(2);
        std::exit(quillex::foundation::processors() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_GE(quillex::foundation::processors(), 1u);
}
