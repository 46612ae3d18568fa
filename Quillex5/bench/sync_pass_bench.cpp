// A pass of the account from the application: one device sends 1,000 changed cards to the local account
// service over HTTPS, and a second device receives them, each timed alone. Beside them, in the same program:
// the core's own pass of the same lines over the same HTTPS to the same service, called as the application
// calls it but without the application around it (what the application adds: reading the account first,
// counting its bases' unsent changes after, the hand-offs), and the core's pass over its in-memory service (a
// scripted pass of one journal, no HTTP). The goal: the application's pass within 1.3 times the core's.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/testing/cloud_device.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "QuillexCore/services/account_client.hpp"
#include "QuillexCore/services/core_sync.hpp"
#include "QuillexCore/testing/account_service_peer.hpp"
#include "QuillexCore/testing/secret_service.hpp"
#include "uuid/uuid.hpp"

namespace sync_pass_bench {
namespace {

namespace fs = std::filesystem;
using namespace quillex;
using app::Library;
using app::ManualScheduler;
using app::SyncPasses;
using app::testing::CloudDevice;

constexpr int kCards = 1'000;
const std::string kCollection = "5d1e0c8a-3b7f-4e2a-8c6d-9f0a1b2c3d4e";
const std::string kAt = "2025-01-01T00:00:00.000Z";

// The lines of a collection of 1,000 cards with a title each, as one state.
std::string thousand_cards(const std::string& by) {
  const std::string marks = R"("updatedAt":")" + kAt + R"(","updatedBy":")" + by + R"(")";
  std::string cards, values;
  for (int i = 0; i < kCards; ++i) {
    const std::string id = "k" + std::to_string(i);
    cards += (i ? "," : "") + ("\"" + id + R"(":{"familyId":"F",)" + marks + "}");
    values += (i ? "," : "") + ("\"" + id + R"(.t":{"cardId":")" + id + R"(","fieldId":"t","value":"Title )" +
                                std::to_string(i) + R"(",)" + marks + "}");
  }
  return R"({"families":{"F":{"name":"Things","rank":1,)" + marks +
         R"(}},"fields":{"t":{"familyId":"F","label":"Title","type":"text","rank":1,)" + marks +
         R"(}},"cards":{)" + cards + R"(},"values":{)" + values + "}}";
}

// Two devices of a new account each round; `receive` times the second device's pass, else the first's.
void app_pass(benchmark::State& state, bool receive) {
  app::phrases::use_locale({});
  core_services::testing::SecretServicePeer keyring;
  core_services::testing::AccountServicePeer service{{"--device-limit", "5"}};
  if (!keyring.ready() || !service.ready()) {
    state.SkipWithError("the keyring or the account service did not start");
    return;
  }
  const fs::path root = fs::temp_directory_path() / ("quillex-pass-bench-" + std::to_string(::getpid()));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root);
    auto scheduler = std::make_shared<ManualScheduler>();
    const std::string authority = service.authority_file().string();
    CloudDevice sender(root / "a", service.base_url(), authority, scheduler),
        receiver(root / "b", service.base_url(), authority, scheduler);
    const std::string email = "bench" + std::to_string(round++) + "@example.org";
    sender.cloud->access().sign_up(email, "tangerine tree", [](auto) {});
    scheduler->run_until_idle();
    receiver.cloud->access().sign_in(email, "tangerine tree", std::nullopt);
    scheduler->run_until_idle();
    sender.cloud->session().set_awaiting_review(false);
    receiver.cloud->session().set_awaiting_review(false);
    const std::string by = sender.library->device_id();
    bridge::CollectionBase::open((root / "a" / "meta.sqlite").string(), false)
        ->write(R"({"collections":{")" + kCollection + R"(":{"name":"Bench","updatedAt":")" + kAt +
                    R"(","updatedBy":")" + by + R"("}}})",
                kAt, by);
    bridge::CollectionBase::open(sender.library->collection_path(kCollection), false)
        ->write(thousand_cards(by), kAt, by);
    if (receive) {
      sender.cloud->passes().sync_now(false);
      scheduler->run_until_idle();
    }
    CloudDevice& timed = receive ? receiver : sender;
    state.ResumeTiming();
    timed.cloud->passes().sync_now(false);
    scheduler->run_until_idle();
    state.PauseTiming();
    if (timed.cloud->passes().state().status != SyncPasses::Status::idle)
      state.SkipWithError("the pass failed");
    state.ResumeTiming();
  }
  fs::remove_all(root);
}

void BM_AppPassSends1000Cards(benchmark::State& state) { app_pass(state, false); }
void BM_AppPassReceives1000Cards(benchmark::State& state) { app_pass(state, true); }

// One device as the core's pass sees it: its data folder, its id and its session.
struct CoreDevice {
  fs::path folder;
  std::string id = uuid::new_();
  std::string token;
  std::string account;

  core_services::core_sync::PassRequest request(const std::string& api) const {
    core_services::core_sync::PassRequest asked;
    asked.api = api;
    asked.token = token;
    asked.meta_path = (folder / "meta.sqlite").string();
    asked.base = [folder = folder](const std::string& collection) {
      return (folder / "collections" / (collection + ".sqlite")).string();
    };
    asked.images = [folder = folder](const std::string& collection) {
      return (folder / "collections" / (collection + ".images")).string();
    };
    asked.device_id = id;
    asked.account = account;
    asked.now = kAt;
    return asked;
  }
};

// The core's pass through the application's transport to the same service, two new devices each round;
// `receive` times the second device's pass, else the first's.
void core_https_pass(benchmark::State& state, bool receive) {
  core_services::testing::AccountServicePeer service{{"--device-limit", "5"}};
  if (!service.ready()) {
    state.SkipWithError("the account service did not start");
    return;
  }
  core_services::MemoryPreferences defaults;
  defaults.set_text("cloudAuthority", service.authority_file().string());
  const std::shared_ptr<boundary::WebTransport> transport = app::cloud_config::account_transport(defaults);
  const fs::path root =
      fs::temp_directory_path() / ("quillex-core-https-bench-" + std::to_string(::getpid()));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root);
    CoreDevice sender{root / "a"}, receiver{root / "b"};
    const std::string email = "core" + std::to_string(round++) + "@example.org";
    const core_services::AccountClient client(service.base_url(), std::nullopt, *transport);
    const auto signed_up = client.sign_up(email, "tangerine tree", "en", {sender.id, "A", "linux"}, false);
    const auto signed_in = client.login(email, "tangerine tree", {receiver.id, "B", "linux"}, std::nullopt);
    if (!signed_up || !signed_in) {
      state.SkipWithError("the devices could not sign in");
      break;
    }
    for (auto [device, session] : {std::pair{&sender, &*signed_up}, std::pair{&receiver, &*signed_in}}) {
      device->token = session->token;
      device->account = session->account.app_account_token.value_or(email);
      fs::create_directories(device->folder / "collections");
    }
    bridge::CollectionBase::open((sender.folder / "meta.sqlite").string(), false)
        ->write(R"({"collections":{")" + kCollection + R"(":{"name":"Bench","updatedAt":")" + kAt +
                    R"(","updatedBy":")" + sender.id + R"("}}})",
                kAt, sender.id);
    bridge::CollectionBase::open((sender.folder / "collections" / (kCollection + ".sqlite")).string(), false)
        ->write(thousand_cards(sender.id), kAt, sender.id);
    if (receive && !core_services::core_sync::pass(sender.request(service.base_url()), transport)) {
      state.SkipWithError("the sending pass failed");
      break;
    }
    const CoreDevice& timed = receive ? receiver : sender;
    const core_services::core_sync::PassRequest asked = timed.request(service.base_url());
    state.ResumeTiming();
    const auto report = core_services::core_sync::pass(asked, transport);
    state.PauseTiming();
    if (!report) state.SkipWithError(("the pass failed: " + report.error().detail()).c_str());
    state.ResumeTiming();
  }
  fs::remove_all(root);
}

void BM_CoreHttpsPassSends1000Cards(benchmark::State& state) { core_https_pass(state, false); }
void BM_CoreHttpsPassReceives1000Cards(benchmark::State& state) { core_https_pass(state, true); }

// The core's pass of the same lines over its in-memory service. A script plays on a service of its own, so
// the writing of the lines is timed with it: the floor of sending is BM_CoreWriteAndSend minus
// BM_CoreWrite, that of receiving BM_CoreWriteSendAndReceive minus BM_CoreWriteAndSend.
void core_script(benchmark::State& state, const std::string& passes) {
  const fs::path folder =
      fs::temp_directory_path() / ("quillex-core-pass-bench-" + std::to_string(::getpid()));
  const std::string steps = R"([{"device":"A","do":"write","at":")" + kAt + R"(","by":"A","state":)" +
                            thousand_cards("A") + "}" + passes + "]";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(folder);
    state.ResumeTiming();
    benchmark::DoNotOptimize(bridge::passScript(folder.string(), steps));
  }
  fs::remove_all(folder);
}

void BM_CoreWrite1000Cards(benchmark::State& state) { core_script(state, ""); }
void BM_CoreWriteAndSend1000Cards(benchmark::State& state) {
  core_script(state, R"(,{"device":"A","do":"pass"})");
}
void BM_CoreWriteSendAndReceive1000Cards(benchmark::State& state) {
  core_script(state, R"(,{"device":"A","do":"pass"},{"device":"B","do":"pass"})");
}

BENCHMARK(BM_AppPassSends1000Cards)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AppPassReceives1000Cards)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CoreHttpsPassSends1000Cards)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CoreHttpsPassReceives1000Cards)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CoreWrite1000Cards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreWriteAndSend1000Cards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreWriteSendAndReceive1000Cards)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sync_pass_bench
