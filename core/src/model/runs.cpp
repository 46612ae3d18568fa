#include "model/runs.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/processors.hpp"

namespace quillex::model {

namespace {

constexpr std::size_t most_threads = 4;

}  // namespace

namespace {

// Calls `work(i)` for each `i` below `count` on the calling thread and up to `helpers` threads more.
void drain_on(std::size_t helpers, std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  helpers = std::min<std::size_t>(helpers, count > 0 ? count - 1 : 0);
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

}  // namespace

void for_each_index(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t most) {
  drain_on(std::min<std::size_t>(std::max<std::size_t>(most, 1) - 1, foundation::processors() - 1), count,
           work);
}

void for_each_waiting(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t most) {
  drain_on(std::max<std::size_t>(most, 1) - 1, count, work);
}

void in_runs(std::size_t count, std::size_t least,
             const std::function<void(std::size_t, std::size_t)>& work) {
  const std::size_t runs = std::clamp<std::size_t>(count / std::max<std::size_t>(least, 1), 1, most_threads);
  const std::size_t run = (count + runs - 1) / runs;
  for_each_index(
      runs, [&](std::size_t r) { work(std::min(count, r * run), std::min(count, (r + 1) * run)); },
      most_threads);
}

}  // namespace quillex::model
