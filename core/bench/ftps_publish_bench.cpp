// Publishing the site of the benchmark collection (about 2,000 files: pages, data and 2,000 images) to a
// local proftpd over FTPS, into an empty home, on four links. Two floors send the same files over FTPS:
// curl in one run (one connection, each file after the other), as a user with the command-line tool would,
// and lftp mirroring them with four transfers at once, as the publication does with its four links.
// curl keeps to TLS 1.2 there: under TLS 1.3 its data connections stop resuming the control connection's
// session after the first, and proftpd turns them away.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "publish/run.hpp"
#include "publish_request.hpp"
#include "site/ftp_peers.hpp"
#include "site/settings.hpp"
#include "site_collection.hpp"

namespace ftps_publish_bench {
namespace {

namespace fs = std::filesystem;
using namespace quillex;

struct Peer {
  fs::path folder = bench::collection().root / "ftps";
  fs::path home = folder / "home";
  std::unique_ptr<publish::testing::ProFtpd> server;

  Peer() {
    fs::create_directories(home);
    if (!publish::testing::make_certificate(folder)) std::abort();
    server = std::make_unique<publish::testing::ProFtpd>(folder, home);
    if (server->port == 0) std::abort();
  }
  void empty_home() const {
    fs::remove_all(home);
    fs::create_directories(home);
  }
};

const Peer& peer() {
  static const Peer started;
  return started;
}

publish::PublishRequest request_to_server() {
  site::settings::SiteSettings settings = site::settings::default_settings("en");
  settings.server.transfer = site::settings::SiteTransfer::Ftps;
  settings.server.host = "127.0.0.1";
  settings.server.port = peer().server->port;
  settings.server.user = "site";
  publish::PublishRequest request =
      bench::publish_request(bench::collection().root / "ftps-site-folder", settings);
  request.secret = "secret";
  return request;
}

void BM_PublishFtps(benchmark::State& state) {
  bench::publish_each_run(state, request_to_server(), [] { peer().empty_home(); });
}
BENCHMARK(BM_PublishFtps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The tree a publication left, made once for the floors to send.
const fs::path& sent_tree() {
  static const fs::path tree = [] {
    fs::path at = bench::collection().root / "ftps-tree";
    bench::published_tree(
        request_to_server(), [] { peer().empty_home(); }, peer().home, at);
    return at;
  }();
  return tree;
}

std::size_t files_in(const fs::path& tree) {
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) files += entry.is_regular_file();
  return files;
}

std::string certificate() { return (peer().folder / "cert.pem").string(); }

// The floor: curl uploads the tree, file by file, over one FTPS connection. It takes minutes: one run.
void BM_PublishFtpsFloor(benchmark::State& state) {
  const fs::path& tree = sent_tree();
  const fs::path config = bench::collection().root / "curl-uploads";
  {
    std::ofstream out(config);
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
      if (!entry.is_regular_file()) continue;
      const std::string path = fs::relative(entry.path(), tree).string();
      out << "upload-file = \"" << entry.path().string()
          << "\"\nurl = \"ftp://127.0.0.1:" << peer().server->port << "/" << path << "\"\n";
    }
  }
  const std::string command = "timeout 900 curl -s --tls-max 1.2 --ftp-ssl-reqd --cacert '" + certificate() +
                              "' --ftp-create-dirs -u site:secret -K '" + config.string() + "'";
  bench::command_each_run(
      state, command, [] { peer().empty_home(); }, files_in(tree));
}
BENCHMARK(BM_PublishFtpsFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The floor with four transfers at once: lftp mirrors the tree into the home.
void BM_PublishFtpsLftpFloor(benchmark::State& state) {
  const fs::path& tree = sent_tree();
  // lftp keeps its history and settings under HOME.
  const fs::path home = bench::collection().root / "lftp-home";
  fs::create_directories(home);
  const std::string command =
      "timeout 900 env HOME='" + home.string() + "' lftp -c \"set ssl:ca-file '" + certificate() +
      "'; set ftp:ssl-force yes; set ftp:ssl-protect-data yes; set cmd:fail-exit yes; "
      "open -u site,secret -p " +
      std::to_string(peer().server->port) + " ftp://127.0.0.1; mirror -R -P 4 --no-perms '" + tree.string() +
      "' /\" >/dev/null 2>&1";
  bench::command_each_run(
      state, command, [] { peer().empty_home(); }, files_in(tree));
}
BENCHMARK(BM_PublishFtpsLftpFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace ftps_publish_bench
