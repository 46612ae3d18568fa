// One canonical_json call through the exported interface (bindings, C entry point, core and back) beside
// the same call made directly in C++, on a text of about 1 KB and one of about 100 KB. The crossing costs two
// copies of the text and one of the result, the status and the start-up test.
#include <benchmark/benchmark.h>

#include <string>

#include "json/json.hpp"
#include "quillex/bridge/generated/bridge.hpp"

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

void direct(benchmark::State& state) {
  const std::string text = json_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quillex::json::canonical_json(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void through_interface(benchmark::State& state) {
  const std::string text = json_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quillex::bridge::canonicalJson(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(direct)->Name("CanonicalJson/direct_floor")->Arg(1 << 10)->Arg(100 << 10);
BENCHMARK(through_interface)->Name("CanonicalJson/through_interface")->Arg(1 << 10)->Arg(100 << 10);
