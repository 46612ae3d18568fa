#pragma once

// What the publication benchmarks share: an observer that asks nothing, the request that publishes the
// bench collection with the given settings, and the timing of a publication into an emptied destination
// beside the tree it leaves, for a command-line tool to send.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "publish/run.hpp"
#include "site/settings.hpp"
#include "site_collection.hpp"

namespace quillex::bench {

// Never stops a publication; trusts an unknown certificate or host key only when told to (a local test
// server's).
class SilentObserver : public publish::PublishObserver {
 public:
  explicit SilentObserver(bool trusts = false) : trusts_(trusts) {}
  void progress(const publish::PublishProgress&) override {}
  bool is_cancelled() override { return false; }
  bool trust_certificate(const publish::CertificateQuestion&) override { return trusts_; }
  bool trust_host_key(const publish::HostKeyQuestion&) override { return trusts_; }

 private:
  bool trusts_;
};

// The bench collection published from the site folder `site`, whose settings are saved first.
inline publish::PublishRequest publish_request(const fs::path& site,
                                               const site::settings::SiteSettings& settings) {
  if (!site::settings::save_site_settings(site.string(), settings)) std::abort();
  const Collection& c = collection();
  publish::PublishRequest request;
  request.folder = site.string();
  request.base = c.base.string();
  request.images = c.images.string();
  request.collection = {"Demo", std::nullopt, std::nullopt, std::nullopt};
  request.strings = (fs::path(QUILLEX_SOURCE_DIR) / "shared" / "strings").string();
  request.language = "en";
  request.today = "2026-05-01";
  request.now = "2026-05-01T10:00:00.000Z";
  request.generator = "Quillex bench";
  return request;
}

// Publishes the request at each run, `empty` emptying the destination first, out of the timing.
inline void publish_each_run(benchmark::State& state, const publish::PublishRequest& request,
                             const std::function<void()>& empty) {
  for (auto _ : state) {
    state.PauseTiming();
    empty();
    state.ResumeTiming();
    auto report = publish::publish_site(request, std::make_shared<SilentObserver>(true), nullptr);
    if (!report) {
      state.SkipWithError("the publication failed");
      return;
    }
    state.counters["sent_files"] = static_cast<double>(report->sent_files);
  }
}

// Publishes the request once into the emptied destination `home` and copies what it left into `tree`.
inline void published_tree(const publish::PublishRequest& request, const std::function<void()>& empty,
                           const fs::path& home, const fs::path& tree) {
  empty();
  if (!publish::publish_site(request, std::make_shared<SilentObserver>(true), nullptr)) std::abort();
  fs::remove_all(tree);
  fs::copy(home, tree, fs::copy_options::recursive);
}

// Runs the command at each run, `empty` emptying the destination first, out of the timing.
inline void command_each_run(benchmark::State& state, const std::string& command,
                             const std::function<void()>& empty, std::size_t files) {
  for (auto _ : state) {
    state.PauseTiming();
    empty();
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("the command failed");
  }
  state.counters["sent_files"] = static_cast<double>(files);
}

}  // namespace quillex::bench
