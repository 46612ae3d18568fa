#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

long resident_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6) / 1024;
  return -1;
}

}  // namespace

// A background thread that reads a large collection frees most of what it took and then waits for its next
// task: the pages it freed go back to the system while it waits, not when it next works.
TEST(FreedMemory, AThreadThatGoesIdleKeepsNoneOfThePagesItFreed) {
#ifndef QUILLEX_MIMALLOC
  GTEST_SKIP() << "the program keeps the allocator of its build (the sanitizers bring their own)";
#endif
  constexpr int blocks_made = 1'000'000;  // about 160 MB of small blocks, as rows are made
  const long before = resident_mb();
  std::vector<char*> kept;
  std::atomic<bool> freed{false}, done{false};
  std::thread reader([&] {
    std::vector<char*> blocks(blocks_made);
    for (int i = 0; i < blocks_made; ++i) {
      blocks[i] = new char[64 + i % 192];
      blocks[i][0] = 1;
    }
    // One block in a few thousand outlives the reading, so none of the allocator's segments falls wholly
    // free.
    for (int i = 0; i < blocks_made; ++i)
      if (i % 4096 == 0)
        kept.push_back(blocks[i]);
      else
        delete[] blocks[i];
    std::vector<char*>().swap(blocks);
    freed = true;
    freed.notify_one();
    done.wait(false);
  });
  freed.wait(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long waiting = resident_mb();
  done = true;
  done.notify_one();
  reader.join();
  for (char* block : kept) delete[] block;
  EXPECT_LT(waiting - before, 40) << before << " MB resident before, " << waiting
                                  << " MB while the thread waits";
}
