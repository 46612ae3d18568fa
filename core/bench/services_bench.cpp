// The core calling an image codec of the application through the service's table (the adapter lowers the
// 1 MB argument, the application's entry lifts it, runs the codec and lowers its answer, the adapter lifts
// that) beside the same codec called as a plain virtual function. Two codecs: one that hands the bytes back
// unchanged, so that the crossing alone is measured, and the libvips codec reducing a 1 MB photo.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "QuillexCore/services/codec_service.hpp"
#include "QuillexCore/services/image_codec.hpp"
#include "QuillexCore/testing/sample_images.hpp"
#include "boundary/adapters.hpp"

namespace services_bench {
namespace {

using namespace quillex;

class Echo final : public boundary::ImageCodec {
 public:
  std::optional<std::string> reduced(std::string_view data, std::uint32_t, double) override {
    return std::string(data);
  }
};

class EchoService final : public bridge::ImageCodec {
 public:
  std::optional<bridge::Bytes> reduced(const bridge::Bytes& data, std::uint32_t, double) override {
    return data;
  }
};

// A photo of about 1 MB as a JPEG.
const std::string& photo() {
  static const std::string made = core_services::testing::photo_jpeg(1400, 1050, 92);
  return made;
}

// The core's adapter over an application object, as the core holds it after taking its handle.
std::shared_ptr<boundary::ImageCodec> through_table(std::shared_ptr<bridge::ImageCodec> object) {
  bridge::ensureCoreInitialized();
  boundary::services::Service<boundary::ImageCodec>::slot.install(&bridge::ImageCodecCallTable);
  return boundary::adapters::adapted<boundary::ImageCodec>(bridge::FfiConverterTypeImageCodec::lower(object));
}

// Each iteration makes the direct call (the floor) and the call through the table one after the other, so
// that both meet the same load; the counters give each one's mean time and what the crossing adds.
void crossing(benchmark::State& state, boundary::ImageCodec& direct, boundary::ImageCodec& through,
              const std::string& data) {
  using clock = std::chrono::steady_clock;
  clock::duration direct_time{}, through_time{};
  for (auto _ : state) {
    const auto start = clock::now();
    benchmark::DoNotOptimize(direct.reduced(data, 512, 0.75));
    const auto middle = clock::now();
    benchmark::DoNotOptimize(through.reduced(data, 512, 0.75));
    const auto end = clock::now();
    direct_time += middle - start;
    through_time += end - middle;
  }
  const double calls = static_cast<double>(state.iterations());
  const double direct_us = std::chrono::duration<double, std::micro>(direct_time).count() / calls;
  const double through_us = std::chrono::duration<double, std::micro>(through_time).count() / calls;
  state.counters["bytes"] = static_cast<double>(data.size());
  state.counters["direct_floor_us"] = direct_us;
  state.counters["through_table_us"] = through_us;
  state.counters["added_us"] = through_us - direct_us;
  state.counters["ratio"] = through_us / direct_us;
}

void BM_EchoCodec(benchmark::State& state) {
  Echo direct;
  auto through = through_table(std::make_shared<EchoService>());
  crossing(state, direct, *through, std::string(1 << 20, 'x'));
}
BENCHMARK(BM_EchoCodec)->Name("ImageCodec/crossing/echo_1MB")->Unit(benchmark::kMicrosecond);

void BM_VipsCodec(benchmark::State& state) {
  core_services::VipsImageCodec direct;
  auto through = through_table(std::make_shared<core_services::CodecService>());
  crossing(state, direct, *through, photo());
}
BENCHMARK(BM_VipsCodec)->Name("ImageCodec/crossing/vips_photo")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace services_bench
