// One canonical_json call through the exported interface (bindings, C entry point, core and back) beside
// the same call made directly in C++, on a text of about 1 KB and one of about 100 KB. The crossing costs two
// copies of the text and one of the result, the status and the start-up test.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "json/json.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace interface_bench {
namespace {

// A JSON text of about `size` bytes: card-like objects with accented titles, numbers and blanks.
std::string json_text(std::size_t size) {
  std::string text = "[\n";
  for (int i = 0; text.size() < size; ++i) {
    if (i) text += ",\n";
    text += "  { \"title\" : \"L'\u00c9cume des jours " + std::to_string(i) +
            "\", \"rank\" : " + std::to_string(i) +
            ".50, \"tags\" : [\"roman\", \"\u00e9t\u00e9\"], \"seen\" : true }";
  }
  return text + "\n]";
}

// Each iteration makes the direct call (the floor) and the call through the interface one after the other,
// so that both meet the same load; the counters give each one's mean time, the time the crossing adds and
// the ratio of the two.
void crossing(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const std::string text = json_text(static_cast<std::size_t>(state.range(0)));
  clock::duration direct{}, through{};
  for (auto _ : state) {
    const auto start = clock::now();
    benchmark::DoNotOptimize(quillex::json::canonical_json(text));
    const auto middle = clock::now();
    benchmark::DoNotOptimize(quillex::bridge::canonicalJson(text));
    const auto end = clock::now();
    direct += middle - start;
    through += end - middle;
  }
  const double calls = static_cast<double>(state.iterations());
  const double direct_ns = std::chrono::duration<double, std::nano>(direct).count() / calls;
  const double through_ns = std::chrono::duration<double, std::nano>(through).count() / calls;
  state.counters["direct_floor_ns"] = direct_ns;
  state.counters["interface_ns"] = through_ns;
  state.counters["added_ns"] = through_ns - direct_ns;
  state.counters["ratio"] = through_ns / direct_ns;
}

}  // namespace

BENCHMARK(crossing)->Name("CanonicalJson/crossing")->Arg(1 << 10)->Arg(100 << 10);

}  // namespace interface_bench
