#pragma once

// The application's calls of the core's pass of the account. `CloudTransportService` carries the core's
// requests to the account service through the libcurl transport (certificates always verified), the session
// token as their bearer; `pass` runs one whole pass of the account, blocking its thread until the pass ends.
// Call it on the thread of the core's calls, never on the main thread. Every failure comes back as a
// `CloudError`: the service's refusal with its code, status and Retry-After, "network" with status 0 when no
// answer came, "unexpected" for anything else ("cancelled" as its message for a stopped pass).

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuillexCore/services/cloud_records.hpp"
#include "QuillexCore/services/pass_records.hpp"
#include "quillex/bridge/generated/bridge.hpp"
#include "services/services.hpp"

namespace quillex::core_services {

class CloudTransportService final : public bridge::CloudTransport {
 public:
  // A request waits this long for its answer before it counts as unanswered.
  static constexpr int kAnswerSeconds = 60;

  // `base_url`: the API's address, every request's path (and query) taken below it.
  CloudTransportService(std::string base_url, std::optional<std::string> token,
                        std::shared_ptr<boundary::WebTransport> transport)
      : base_url_(std::move(base_url)), token_(std::move(token)), transport_(std::move(transport)) {}

  // The answer whatever its status; `CloudUnreachable` when none came.
  bridge::CloudResponse send(const bridge::CloudRequest& request) override;

 private:
  const std::string base_url_;
  const std::optional<std::string> token_;
  const std::shared_ptr<boundary::WebTransport> transport_;
};

namespace core_sync {

struct PassRequest {
  std::string api;
  std::optional<std::string> token;
  // The base of the list of collections.
  std::string meta_path;
  // Where a collection's base and image folder are (or are to be made); called on the pass's thread.
  std::function<std::string(const std::string&)> base;
  std::function<std::string(const std::string&)> images;
  std::string device_id;
  std::string account;
  std::string now;
  std::vector<std::string> send_mass_deletion;
  std::vector<std::string> compared_recently;
  // What the pass is doing, told on the pass's thread; it hands the news on and returns at once.
  std::function<void(const PassEvent&)> progress;
};

std::expected<PassReport, CloudError> pass(const PassRequest& request,
                                           std::shared_ptr<boundary::WebTransport> transport);

// The account's list of collections read into a throw-away base at `apart`, nothing merged and nothing sent;
// the base and its "-wal" and "-shm" files are removed when the core's call returns, whatever came of it.
std::expected<AccountListing, CloudError> preview(const std::string& api,
                                                  const std::optional<std::string>& token,
                                                  std::shared_ptr<boundary::WebTransport> transport,
                                                  const std::string& apart, const std::string& device_id,
                                                  const std::string& account);

// The account's large images, each call's requests through the transport, into the collection's image
// folder. `fetch_large`: where the large size is now, none when the account lacks it. `bring_back`: what
// could be had of an image an undo brings back. `fetch_all_large`: every large size the base cites and the
// folder lacks; how many came. `progress` (here, cited) is told on the calling thread; `stop` is asked
// between two groups of images.
struct ImageRequest {
  std::string api;
  std::optional<std::string> token;
  std::string images_folder;
};
std::expected<std::optional<std::string>, CloudError> fetch_large(
    const ImageRequest& request, std::shared_ptr<boundary::WebTransport> transport, const std::string& name);
std::expected<bridge::BroughtBack, CloudError> bring_back(const ImageRequest& request,
                                                          std::shared_ptr<boundary::WebTransport> transport,
                                                          const std::string& name);
std::expected<std::int64_t, CloudError> fetch_all_large(
    const ImageRequest& request, std::shared_ptr<boundary::WebTransport> transport, const std::string& base,
    std::function<void(std::int64_t, std::int64_t)> progress, std::function<bool()> stop);

// Keeps the large sizes of the collections' image folders within `limit` bytes: the core proposes those
// shown longest ago (only images a line cites, in collections with nothing left to send, no request), the
// account confirms which of them it holds, and those leave, their thumbnails staying. How many left; a base
// that cannot be read or a file that cannot be removed fails as the core's problem does.
struct CachedFolder {
  std::string base;
  std::string images_folder;
};
std::expected<std::uint64_t, CloudError> trim_large_cache(const std::string& api,
                                                          const std::optional<std::string>& token,
                                                          std::shared_ptr<boundary::WebTransport> transport,
                                                          const std::vector<CachedFolder>& folders,
                                                          std::int64_t limit);

}  // namespace core_sync

}  // namespace quillex::core_services
