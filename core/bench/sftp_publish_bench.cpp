// Publishing the site of the benchmark collection (about 2,000 files: pages, data and 2,000 images) to a
// local OpenSSH server over SFTP, into an empty folder, on four links. The floor is OpenSSH's sftp sending
// the same files from a batch in one run (one connection, each file after the other), as a user with the
// command-line tool would.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "publish/run.hpp"
#include "publish_request.hpp"
#include "site/ftp_peers.hpp"
#include "site/settings.hpp"
#include "site_collection.hpp"

namespace sftp_publish_bench {
namespace {

namespace fs = std::filesystem;
using namespace quillex;

struct Peer {
  fs::path folder = bench::collection().root / "sftp";
  fs::path home = folder / "home";
  fs::path key = folder / "client";
  std::unique_ptr<publish::testing::Sshd> server;

  Peer() {
    fs::create_directories(home);
    if (!publish::testing::make_ssh_key(key, "ed25519") ||
        !publish::testing::make_ssh_key(folder / "host", "ed25519")) {
      std::abort();
    }
    server = std::make_unique<publish::testing::Sshd>(folder, folder / "host",
                                                      std::vector<fs::path>{key.string() + ".pub"});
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
  settings.server.transfer = site::settings::SiteTransfer::Sftp;
  settings.server.host = "127.0.0.1";
  settings.server.port = peer().server->port;
  settings.server.user = publish::testing::current_user();
  settings.server.authentication = site::settings::SiteAuthentication::Key;
  settings.server.key_file = peer().key.string();
  settings.server.folder = peer().home.string();
  return bench::publish_request(bench::collection().root / "sftp-site-folder", settings);
}

void BM_PublishSftp(benchmark::State& state) {
  bench::publish_each_run(state, request_to_server(), [] { peer().empty_home(); });
}
BENCHMARK(BM_PublishSftp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The floor: sftp sends the tree a publication left, folders first, then file by file, on one connection.
void BM_PublishSftpFloor(benchmark::State& state) {
  const fs::path tree = bench::collection().root / "sftp-tree";
  bench::published_tree(
      request_to_server(), [] { peer().empty_home(); }, peer().home, tree);
  const fs::path batch = bench::collection().root / "sftp-batch";
  std::size_t files = 0;
  {
    std::set<std::string> folders;
    std::string puts;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
      const std::string path = fs::relative(entry.path(), tree).string();
      if (entry.is_directory()) folders.insert(path);
      if (!entry.is_regular_file()) continue;
      puts += "put \"" + entry.path().string() + "\" \"" + path + "\"\n";
      ++files;
    }
    std::ofstream out(batch);
    out << "cd \"" << peer().home.string() << "\"\n";
    for (const std::string& folder : folders) out << "mkdir \"" << folder << "\"\n";
    out << puts;
  }
  const std::string command =
      "timeout 900 sftp -q -b '" + batch.string() + "' -i '" + peer().key.string() + "' -P " +
      std::to_string(peer().server->port) +
      " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes " +
      publish::testing::current_user() + "@127.0.0.1 >/dev/null 2>&1";
  bench::command_each_run(
      state, command, [] { peer().empty_home(); }, files);
}
BENCHMARK(BM_PublishSftpFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace sftp_publish_bench
