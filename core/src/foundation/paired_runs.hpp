#pragma once

// A benchmark's road and its floor timed in turn, pair by pair, so that both runs of a pair meet the same
// state of the machine (the disk's flush of the moment, other programs' load) and their ratio is taken within
// the pair. Which of the two goes first alternates from pair to pair, so that neither always follows the
// other's writes. The pairs are reported as counters: the road's and the floor's medians, "ratio", the median
// of the pairs' ratios, "ratio_worst", the highest, and the machine's "load" (the one-minute average) at the
// end; the benchmark's own time is the road's mean (manual time). With QUILLEX_BENCH_PAIRS set, each pair is
// printed to the standard error: the road, the floor and their ratio.
//
//   quillex::bench::PairedRuns pairs;
//   for (auto _ : state) {
//     const double road = pairs.run([&] { prepare_road(); }, [&] { road(); },
//                                   [&] { prepare_floor(); }, [&] { floor(); }).first;
//     state.SetIterationTime(road);
//   }
//   pairs.report(state);
//
// Where one run is too short to time alone, a road and floor are loops of several, and `each` divides.

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace quillex::bench {

// The processor time of the whole process so far, every thread's, in seconds: a road that spreads its work
// over threads gives its processor time beside its real time.
inline double process_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

class PairedRuns {
 public:
  explicit PairedRuns(std::size_t each = 1) : each_(static_cast<double>(each)) {}

  // Prepares and times each of the two, in this pair's order; the preparations are not timed. Returns the
  // road's and the floor's seconds for one of `each`.
  template <class PrepareRoad, class Road, class PrepareFloor, class Floor>
  std::pair<double, double> run(PrepareRoad&& prepare_road, Road&& road, PrepareFloor&& prepare_floor,
                                Floor&& floor) {
    double road_seconds = 0;
    double floor_seconds = 0;
    const auto road_step = [&] {
      prepare_road();
      road_seconds = seconds(road) / each_;
    };
    const auto floor_step = [&] {
      prepare_floor();
      floor_seconds = seconds(floor) / each_;
    };
    if (roads_.size() % 2 == 0) {
      road_step();
      floor_step();
    } else {
      floor_step();
      road_step();
    }
    roads_.push_back(road_seconds);
    floors_.push_back(floor_seconds);
    return {road_seconds, floor_seconds};
  }

  enum class Unit { milliseconds, microseconds };

  // The medians are named with their unit: "road_ms" and "floor_ms", or "road_us" and "floor_us".
  template <class State>
  void report(State& state, Unit unit = Unit::milliseconds) const {
    if (roads_.empty()) return;
    const bool ms = unit == Unit::milliseconds;
    const double scale = ms ? 1e3 : 1e6;
    std::vector<double> ratios;
    for (std::size_t k = 0; k < roads_.size(); ++k)
      ratios.push_back(floors_[k] > 0 ? roads_[k] / floors_[k] : 0);
    state.counters[ms ? "road_ms" : "road_us"] = median(roads_) * scale;
    state.counters[ms ? "floor_ms" : "floor_us"] = median(floors_) * scale;
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_worst"] = *std::max_element(ratios.begin(), ratios.end());
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) state.counters["load"] = load[0];
    if (std::getenv("QUILLEX_BENCH_PAIRS") != nullptr) {
      for (std::size_t k = 0; k < roads_.size(); ++k) {
        std::fprintf(stderr, "pair %zu: %.3f / %.3f (%.2f)\n", k, roads_[k] * scale, floors_[k] * scale,
                     ratios[k]);
      }
    }
  }

 private:
  template <class Run>
  static double seconds(Run&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
  }

  double each_;
  std::vector<double> roads_;
  std::vector<double> floors_;
};

}  // namespace quillex::bench
