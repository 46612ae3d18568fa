#pragma once

// What the publication benchmarks share: an observer that asks nothing, and the request that publishes the
// bench collection with the given settings.

#include <cstdlib>
#include <filesystem>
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

}  // namespace quillex::bench
