// Runs of independent work shared out among a few threads.

#include "model/runs.hpp"

#include <algorithm>
#include <thread>
#include <vector>

namespace quillex::model {

void in_runs(std::size_t count, std::size_t least,
             const std::function<void(std::size_t, std::size_t)>& work) {
  const std::size_t threads = std::clamp<std::size_t>(
      std::min<std::size_t>(count / std::max<std::size_t>(least, 1), std::thread::hardware_concurrency()), 1,
      4);
  const std::size_t run = (count + threads - 1) / threads;
  std::vector<std::jthread> running;
  for (std::size_t t = 1; t < threads; ++t)
    running.emplace_back(work, std::min(count, t * run), std::min(count, (t + 1) * run));
  work(0, std::min(count, run));
}

}  // namespace quillex::model
