#include "foundation/fatal.hpp"

#include <gtest/gtest.h>

#include <thread>

TEST(Fatal, StopsWithItsMessage) {
  EXPECT_DEATH(quillex::fatal("broken precondition"), "quillex core stopped: broken precondition");
}

// A stop on a thread that an operation started for itself comes back to the thread that waits for it,
// which stops as a failure there instead of ending the process.
TEST(Fatal, AStopOnAWorkerThreadIsRaisedOnTheWaitingThread) {
  quillex::ThreadStops stops;
  {
    std::jthread worker([&] { stops.run([] { quillex::fatal("the service failed"); }); });
  }
  quillex::StopsAsFailure as_failure;
  try {
    stops.raise();
    ADD_FAILURE() << "not raised";
  } catch (const quillex::Stopped& stop) {
    EXPECT_STREQ(stop.what(), "the service failed");
  }
  quillex::ThreadStops none;
  EXPECT_NO_THROW(none.raise());
}
