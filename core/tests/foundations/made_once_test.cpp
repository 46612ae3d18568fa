/*
 * Checks a value that is made on first use and shared from then on. MadeOnce holds a maker
 * function and the rule to report if that maker gives nothing; get runs the maker at most once,
 * even when threads arrive together or the making fails.
 */
#include "foundation/made_once.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using quillex::MadeOnce;
using quillex::Stopped;
using quillex::StopsAsFailure;

std::atomic<int> makings{0};

std::optional<int> slow_answer() {
  ++makings;
  // The pause keeps the making open long enough for the other threads to reach get meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return 42;
}

std::atomic<int> failed_makings{0};

std::optional<int> no_answer() {
  ++failed_makings;
  return std::nullopt;
}

TEST(MadeOnce, ThreadsReachingItTogetherShareOneMaking) {
  MadeOnce<int> value(&slow_answer, "the answer is made");
  EXPECT_FALSE(value.is_made());
  std::vector<std::thread> threads;
  std::vector<const int*> seen(8);
  // Each thread writes only its own slot, so seen needs no lock; the addresses show that all were
  // given the same object.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &value.get(); });
  for (auto& thread : threads) thread.join();
  // makings is not reset, so within one process this count relies on running before the next test,
  // which makes the answer again.
  EXPECT_EQ(makings.load(), 1);
  for (const int* each : seen) EXPECT_EQ(each, seen[0]);
  EXPECT_EQ(*seen[0], 42);
  EXPECT_TRUE(value.is_made());
}

TEST(MadeOnce, AMakerThatGivesNothingLeavesItBrokenForGood) {
  MadeOnce<int> value(&no_answer, "the document says its limits");
  MadeOnce<int> other(&slow_answer, "the answer is made");
  // While this object lives, a stop is thrown as Stopped instead of ending the process.
  StopsAsFailure stops;
  try {
    value.get();
    FAIL() << "a broken value was given";
  } catch (const Stopped& stopped) {
    EXPECT_STREQ(stopped.what(), "the document says its limits");
  }
  try {
    value.get();
    FAIL() << "a broken value was given";
  } catch (const Stopped& stopped) {
    EXPECT_STREQ(stopped.what(), "the document says its limits (left broken by an earlier failure)");
  }
  // The second get reported the earlier failure without calling the maker again.
  EXPECT_EQ(failed_makings.load(), 1);
  EXPECT_EQ(other.get(), 42);
}

TEST(MadeOnce, OutsideTheInterfaceABrokenValueEndsTheProcess) {
  MadeOnce<int> value(&no_answer, "the document says its limits");
  EXPECT_DEATH(value.get(), "quillex core stopped: the document says its limits");
}

}  // namespace
