#include "model/runs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace quillex::model {
namespace {

using namespace std::chrono_literals;

// Every position is worked once, whatever the count against the threads, and calls made from within another
// call's work (three deep, more helpers asked for than processors) end as well.
TEST(ForEachIndex, WorksEachPositionOnceNestedCallsIncluded) {
  for (const std::size_t count : {0u, 1u, 2u, 5u, 64u}) {
    for (const std::size_t most : {1u, 4u, 16u}) {
      std::vector<std::atomic<int>> outer(count);
      std::atomic<int> inner{0};
      for_each_index(
          count,
          [&](std::size_t i) {
            ++outer[i];
            for_each_waiting(
                3,
                [&](std::size_t) {
                  for_each_index(
                      4, [&](std::size_t) { ++inner; }, most);
                },
                most);
          },
          most);
      for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(outer[i].load(), 1) << count << "/" << most << "/" << i;
      EXPECT_EQ(inner.load(), static_cast<int>(count * 12)) << count << "/" << most;
    }
  }
}

// Calls that follow one another find the threads of the one before: the helpers are not made again each time.
TEST(ForEachIndex, KeepsItsThreadsFromOneCallToTheNext) {
  // A new thread starts with its own copy, unmarked; an id would not tell, as the system hands out the ids of
  // ended threads again.
  static thread_local bool marked = false;
  std::atomic<int> shares{0};
  std::atomic<int> fresh{0};
  for (int call = 0; call < 20; ++call) {
    for_each_waiting(
        8,
        [&](std::size_t) {
          std::this_thread::sleep_for(2ms);
          ++shares;
          if (!std::exchange(marked, true)) ++fresh;
        },
        4);
  }
  EXPECT_EQ(shares.load(), 160);
  // Fresh threads for each call would each be met unmarked: some thirty or more helpers, the caller once.
  EXPECT_LT(fresh.load(), 12);
}

// A failure in the calling thread's share leaves it only once no helper still works: the work it shared out
// lives on the caller's stack.
TEST(ForEachIndex, FailureInTheCallersShareWaitsForTheHelpers) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> working{0};
  std::atomic<int> done{0};
  EXPECT_THROW(for_each_waiting(
                   16,
                   [&](std::size_t) {
                     if (std::this_thread::get_id() == caller) throw std::runtime_error("failed");
                     ++working;
                     std::this_thread::sleep_for(20ms);
                     --working;
                     ++done;
                   },
                   4),
               std::runtime_error);
  EXPECT_EQ(working.load(), 0);
  EXPECT_LE(done.load(), 15);
}

}  // namespace
}  // namespace quillex::model
