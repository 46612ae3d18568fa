/*
 * Hands out indices from one shared atomic counter, so a thread that finishes early simply takes
 * the next one.
 */
#include "site/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace quillex::site {

namespace {

constexpr std::size_t most_threads = 4;

}  // namespace

void for_each_index(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  // The calling thread drains too, hence the ones subtracted: 3 indices on 8 cores start 2
  // helpers. An unknown core count, reported as 0, counts as 1.
  const std::size_t helpers = std::min<std::size_t>(
      {most_threads - 1, count > 0 ? count - 1 : 0, std::max(1u, std::thread::hardware_concurrency()) - 1});
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(drain);
    } catch (const std::system_error&) {
      break;
    }
  }
  drain();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace quillex::site
