#include "foundation/in_order.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/fatal.hpp"

namespace quillex::foundation {
namespace {

using namespace std::chrono_literals;

// Pieces that finish out of order come back in the order they were started, and the pieces of works that
// follow one another run on the program's kept threads rather than on threads made for each work.
TEST(InOrder, TakesPiecesInTheirOrderOnTheKeptThreads) {
  // A new thread starts with its own copy, unmarked; an id would not tell, as the system hands out the ids of
  // ended threads again.
  static thread_local bool marked = false;
  std::atomic<int> fresh{0};
  for (int work = 0; work < 20; ++work) {
    InOrder<int> pieces(1, 2);
    std::vector<int> taken;
    for (int i = 0; i < 8; ++i) {
      if (pieces.full()) taken.push_back(pieces.take());
      pieces.start([i, &fresh] {
        // The later of each two finishes first.
        std::this_thread::sleep_for(i % 2 == 0 ? 3ms : 1ms);
        if (!std::exchange(marked, true)) ++fresh;
        return i;
      });
    }
    while (!pieces.empty()) taken.push_back(pieces.take());
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7})) << work;
  }
  // Two threads made for each work would each be met unmarked: some forty.
  EXPECT_LT(fresh.load(), 12);
}

// Its end waits for the pieces running, which use what their starter holds, and drops those not begun; a
// stop within a piece is raised where the piece is taken.
TEST(InOrder, EndsAfterTheRunningPiecesAndRaisesAStopWhereTaken) {
  std::atomic<int> running{0}, begun{0};
  {
    InOrder<int> pieces(4, 2);
    for (int i = 0; i < 8; ++i) {
      pieces.start([&] {
        ++begun;
        ++running;
        std::this_thread::sleep_for(20ms);
        --running;
        return 0;
      });
    }
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(running.load(), 0);
  EXPECT_LT(begun.load(), 8);

  InOrder<int> pieces;
  pieces.start([]() -> int { fatal("a broken rule"); });
  pieces.start([] { return 1; });
  EXPECT_THROW(pieces.take(), Stopped);
  EXPECT_EQ(pieces.take(), 1);
}

}  // namespace
}  // namespace quillex::foundation
