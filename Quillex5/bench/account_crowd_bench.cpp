// The account service amid a crowd of local connections, as a user's copy runs it (its state file, no test
// hooks, the 1,024 descriptors of a desktop session, soft and hard): 5,000 connections from 127.0.0.2–5,
// reopened as soon as the service closes them, either trickling a ClientHello a byte every 1.5 s or saying
// nothing. Timed amid each crowd, beside the same alone (the floor): a real request (a sign-in, which writes
// its session to the store) and a real pass (the core's pass of a new collection of 100 cards through the
// application's transport). Counters: the slowest request ("request_s", which must stay under 10 s), the
// requests and passes that failed ("failed", which must stay 0), the connections the service closed and the
// crowd reopened ("reopened"), and the service's peak resident memory ("service_MB").

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Quillex5/model/account/cloud_config.hpp"
#include "QuillexCore/services/account_client.hpp"
#include "QuillexCore/services/core_sync.hpp"
#include "QuillexCore/testing/account_service_peer.hpp"
#include "QuillexCore/testing/raw_connections.hpp"
#include "uuid/uuid.hpp"

namespace account_crowd_bench {
namespace {

namespace fs = std::filesystem;
using namespace quillex;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kCrowd = 5'000;
constexpr int kCards = 100;
const std::string kCollection = "5d1e0c8a-3b7f-4e2a-8c6d-9f0a1b2c3d4e";
const std::string kAt = "2025-01-01T00:00:00.000Z";

// Connections from 127.0.0.2–5 to the port, each opened again as soon as it is closed, trickling a
// ClientHello a byte every 1.5 s or silent, on a thread of their own until the crowd goes.
class Crowd {
 public:
  Crowd(std::uint16_t port, int count, bool trickling)
      : port_(port), trickling_(trickling), hello_(core_services::testing::client_hello()) {
    // The crowd's own descriptors.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    members_.resize(static_cast<std::size_t>(count));
    thread_ = std::thread([this] { run(); });
  }
  ~Crowd() {
    going_ = false;
    thread_.join();
    for (const Member& member : members_) {
      if (member.socket >= 0) close(member.socket);
    }
  }

  // Whether every member has been connected once, within a minute.
  bool up() const {
    for (const auto until = Clock::now() + 60s; Clock::now() < until; std::this_thread::sleep_for(50ms)) {
      if (opened_ >= static_cast<long>(members_.size())) return true;
    }
    return false;
  }
  long reopened() const { return std::max<long>(0, opened_ - static_cast<long>(members_.size())); }

 private:
  struct Member {
    int socket = -1;
    std::size_t sent = 0;
    Clock::time_point next;
  };

  void open(Member& member, std::size_t index) {
    member.socket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (member.socket < 0) return;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + static_cast<std::uint32_t>(index % 4));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(member.socket, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    connect(member.socket, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    member.sent = 0;
    // Spread over the 1.5 s between two bytes.
    member.next = Clock::now() + std::chrono::milliseconds(index % 1500);
    ++opened_;
  }

  static bool closed(int socket) {
    char buffer[512];
    const ssize_t got = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN);
  }

  void run() {
    while (going_) {
      const auto now = Clock::now();
      for (std::size_t i = 0; i < members_.size(); ++i) {
        Member& member = members_[i];
        if (member.socket >= 0 && closed(member.socket)) {
          close(member.socket);
          member.socket = -1;
        }
        if (member.socket < 0) open(member, i);
        if (member.socket < 0 || !trickling_ || now < member.next) continue;
        if (send(member.socket, hello_.data() + member.sent % hello_.size(), 1,
                 MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
          ++member.sent;
        member.next = now + 1500ms;
      }
      std::this_thread::sleep_for(20ms);
    }
  }

  const std::uint16_t port_;
  const bool trickling_;
  const std::string hello_;
  std::vector<Member> members_;
  std::atomic<bool> going_ = true;
  std::atomic<long> opened_ = 0;
  std::thread thread_;
};

// The lines of a collection of `kCards` cards with a title each, as one state.
std::string cards(const std::string& by) {
  const std::string marks = R"("updatedAt":")" + kAt + R"(","updatedBy":")" + by + R"(")";
  std::string listed, values;
  for (int i = 0; i < kCards; ++i) {
    const std::string id = "k" + std::to_string(i);
    listed += (i ? "," : "") + ("\"" + id + R"(":{"familyId":"F",)" + marks + "}");
    values += (i ? "," : "") + ("\"" + id + R"(.t":{"cardId":")" + id + R"(","fieldId":"t","value":"Title )" +
                                std::to_string(i) + R"(",)" + marks + "}");
  }
  return R"({"families":{"F":{"name":"Things","rank":1,)" + marks +
         R"(}},"fields":{"t":{"familyId":"F","label":"Title","type":"text","rank":1,)" + marks +
         R"(}},"cards":{)" + listed + R"(},"values":{)" + values + "}}";
}

// The kernel's high-water mark of a process's resident memory, in MB.
double peak_megabytes(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

enum class Kind { alone, trickling, silent };

// Each round: a new account signed up, then timed, a sign-in of a second device (the real request) and the
// first device's pass of a new collection.
void amid(benchmark::State& state, Kind kind) {
  const fs::path root = fs::temp_directory_path() / ("quillex-crowd-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  core_services::testing::AccountServicePeer service({"--store", (root / "state.sqlite").string()},
                                                     {.test_hooks = false, .descriptors = 1024});
  if (!service.ready()) {
    state.SkipWithError("the account service did not start");
    return;
  }
  std::unique_ptr<Crowd> crowd;
  if (kind != Kind::alone) {
    crowd = std::make_unique<Crowd>(service.port(), kCrowd, kind == Kind::trickling);
    if (!crowd->up()) {
      state.SkipWithError("the crowd did not connect");
      return;
    }
    // Its first closings and reopenings under way.
    std::this_thread::sleep_for(12s);
  }
  core_services::MemoryPreferences defaults;
  defaults.set_text("cloudAuthority", service.authority_file().string());
  const std::shared_ptr<boundary::WebTransport> transport = app::cloud_config::account_transport(defaults);
  const core_services::AccountClient client(service.base_url(), std::nullopt, *transport);
  double slowest = 0;
  int failed = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path folder = root / ("device" + std::to_string(round));
    fs::create_directories(folder / "collections");
    const std::string email = "crowd" + std::to_string(round++) + "@example.org";
    const std::string device = uuid::new_();
    const auto signed_up = client.sign_up(email, "tangerine tree", "en", {device, "A", "linux"}, false);
    state.ResumeTiming();
    const auto started = Clock::now();
    const auto signed_in = client.login(email, "tangerine tree", {uuid::new_(), "B", "linux"}, std::nullopt);
    slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - started).count());
    state.PauseTiming();
    if (!signed_up || !signed_in) {
      ++failed;
      state.ResumeTiming();
      continue;
    }
    bridge::CollectionBase::open((folder / "meta.sqlite").string(), false)
        ->write(R"({"collections":{")" + kCollection + R"(":{"name":"Crowd","updatedAt":")" + kAt +
                    R"(","updatedBy":")" + device + R"("}}})",
                kAt, device);
    bridge::CollectionBase::open((folder / "collections" / (kCollection + ".sqlite")).string(), false)
        ->write(cards(device), kAt, device);
    core_services::core_sync::PassRequest asked;
    asked.api = service.base_url();
    asked.token = signed_up->token;
    asked.meta_path = (folder / "meta.sqlite").string();
    asked.base = [folder](const std::string& id) {
      return (folder / "collections" / (id + ".sqlite")).string();
    };
    asked.images = [folder](const std::string& id) {
      return (folder / "collections" / (id + ".images")).string();
    };
    asked.device_id = device;
    asked.account = signed_up->account.app_account_token.value_or(email);
    asked.now = kAt;
    state.ResumeTiming();
    const auto report = core_services::core_sync::pass(asked, transport);
    state.PauseTiming();
    if (!report) ++failed;
    state.ResumeTiming();
  }
  state.counters["request_s"] = slowest;
  state.counters["failed"] = failed;
  state.counters["reopened"] = crowd ? static_cast<double>(crowd->reopened()) : 0;
  state.counters["service_MB"] = peak_megabytes(service.pid());
  crowd.reset();
  fs::remove_all(root);
}

void BM_SignInAndPassAlone(benchmark::State& state) { amid(state, Kind::alone); }
void BM_SignInAndPassAmid5000TricklingConnections(benchmark::State& state) { amid(state, Kind::trickling); }
void BM_SignInAndPassAmid5000SilentConnections(benchmark::State& state) { amid(state, Kind::silent); }

BENCHMARK(BM_SignInAndPassAlone)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SignInAndPassAmid5000TricklingConnections)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_SignInAndPassAmid5000SilentConnections)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace
}  // namespace account_crowd_bench
