/*
 * Connects the core's generated bridge with the application's transport, folders and callbacks.
 * Each operation wraps them in bridge objects made for that one call, lets the core work through
 * these, and converts the outcome to the application's types. Failures cross the bridge as
 * exceptions: the transport service throws when no answer comes, and `as_cloud_result` turns
 * whatever leaves the core call into a `CloudError`. The operations keep nothing between calls.
 */
#include "QuillexCore/services/core_sync.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "QuillexCore/services/codec_service.hpp"

namespace quillex::core_services {

// Carries one request of the core over the application's transport. A refusal is an ordinary
// response here, whatever its status, and is left to the core to read; only a missing answer
// throws.
bridge::CloudResponse CloudTransportService::send(const bridge::CloudRequest& request) {
  // The path comes from the core with its query already encoded; it is taken below the API as written.
  const std::string_view path = std::string_view(request.path).starts_with('/')
                                    ? std::string_view(request.path).substr(1)
                                    : std::string_view(request.path);
  // One leading slash was taken off because one is added here: "/a?b=1" and "a?b=1" both end as
  // the base, a slash and "a?b=1". The body is copied by its length, so zero bytes survive.
  boundary::WebRequest own{request.method,
                           base_url_ + "/" + std::string(path),
                           {},
                           std::string(request.body.begin(), request.body.end()),
                           kAnswerSeconds};
  // Header names ignore case, so "AUTHORIZATION" matches too. Only the left character is lowered,
  // because the literal is already in lower case; names of another length never match.
  const auto is_authorization = [](const std::string& name) {
    return std::ranges::equal(name, std::string_view("authorization"), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == b;
    });
  };
  // Without a token the request's own authorization header passes through like the others.
  for (const bridge::CloudHeader& header : request.headers) {
    // The session's bearer replaces whatever authorization the request carried.
    if (token_ && is_authorization(header.name)) continue;
    own.headers.push_back({header.name, header.value});
  }
  if (token_) own.headers.push_back({"Authorization", "Bearer " + *token_});
  std::expected<boundary::WebResponse, boundary::WebUnreachable> answer = transport_->send(own);
  if (!answer) {
    // The bridge's own exception type is how the core learns that the service was out of reach. An
    // empty message is replaced so that the error always says something.
    throw bridge::CloudUnreachable(bridge::CloudUnreachable::Unreachable{
        answer.error().message.empty() ? std::string("no answer") : std::move(answer.error().message)});
  }
  // Clamped before it is narrowed to 16 bits: 70000 would otherwise wrap round to 4464 and could
  // pass for another status.
  const auto status = static_cast<std::uint16_t>(std::clamp<long long>(answer->status, 0, 65535));
  bridge::CloudResponse out{status, {}, bridge::Bytes(answer->body.begin(), answer->body.end())};
  for (boundary::WebHeader& header : answer->headers)
    out.headers.push_back({std::move(header.name), std::move(header.value)});
  return out;
}

namespace core_sync {

namespace {

// Tells the core where a collection's base and images lie by asking the request's own functions.
// Both are called without a test, so the request must have them set. It holds only a reference:
// the request must live until the pass has ended.
class PassPlaces final : public bridge::SyncPlaces {
 public:
  explicit PassPlaces(const PassRequest& request) : request_(request) {}
  std::string base(const std::string& collection) override { return request_.base(collection); }
  std::string images(const std::string& collection) override { return request_.images(collection); }

 private:
  const PassRequest& request_;
};

// Passes the core's events on in the application's form; a request without a progress function
// simply hears nothing. It too refers to the request without owning it.
class PassTold final : public bridge::SyncObserver {
 public:
  explicit PassTold(const PassRequest& request) : request_(request) {}
  void event(const bridge::SyncEvent& event) override {
    if (request_.progress) request_.progress(pass_event_of(event));
  }

 private:
  const PassRequest& request_;
};

// Owns its two callbacks, unlike the observers of a pass. Either may be empty: no progress is then
// told, or the run is never cancelled from here.
class LargeTold final : public bridge::LargeImagesObserver {
 public:
  LargeTold(std::function<void(std::int64_t, std::int64_t)> progress, std::function<bool()> stop)
      : progress_(std::move(progress)), stop_(std::move(stop)) {}
  void progress(std::int64_t here, std::int64_t cited) override {
    if (progress_) progress_(here, cited);
  }
  bool cancelled() override { return stop_ && stop_(); }

 private:
  std::function<void(std::int64_t, std::int64_t)> progress_;
  std::function<bool()> stop_;
};

// The value of a core call, or the error its failure stands for.
template <class Call>
auto as_cloud_result(Call call) -> std::expected<decltype(call()), CloudError> {
  // Catches everything, not only the bridge's errors, so a failure while the arguments are being
  // prepared inside `call` is reported the same way.
  try {
    return call();
  } catch (...) {
    return std::unexpected(cloud_error_of(std::current_exception()));
  }
}

// Runs one call of the account's images on the collection's folder.
template <class Call>
auto on_account_images(const ImageRequest& request, std::shared_ptr<boundary::WebTransport> transport,
                       Call call) {
  // The service and the folder are made inside the guarded call, so a folder that cannot be opened
  // also comes back as a `CloudError`. Both end with the call, so `call` must not keep references
  // to them. The transport is moved on, which is fine because this body runs once.
  return as_cloud_result([&] {
    bridge::AccountImages account(
        std::make_shared<CloudTransportService>(request.api, request.token, std::move(transport)));
    const std::unique_ptr<bridge::CollectionImages> folder =
        bridge::CollectionImages::open(request.images_folder, std::make_shared<CodecService>());
    return call(account, *folder);
  });
}

}  // namespace

// A none inside a successful result is the core's own answer and stays apart from an error. The
// name is captured by reference, which holds because the core call ends before this returns.
std::expected<std::optional<std::string>, CloudError> fetch_large(
    const ImageRequest& request, std::shared_ptr<boundary::WebTransport> transport, const std::string& name) {
  return on_account_images(request, std::move(transport),
                           [&](bridge::AccountImages& account, bridge::CollectionImages& folder) {
                             return account.fetchLarge(name, folder);
                           });
}

std::expected<bridge::BroughtBack, CloudError> bring_back(const ImageRequest& request,
                                                          std::shared_ptr<boundary::WebTransport> transport,
                                                          const std::string& name) {
  return on_account_images(request, std::move(transport),
                           [&](bridge::AccountImages& account, bridge::CollectionImages& folder) {
                             return account.bringBack(name, folder);
                           });
}

std::expected<std::int64_t, CloudError> fetch_all_large(
    const ImageRequest& request, std::shared_ptr<boundary::WebTransport> transport, const std::string& base,
    std::function<void(std::int64_t, std::int64_t)> progress, std::function<bool()> stop) {
  // Shared ownership keeps the callbacks alive for as long as the core holds the observer.
  const auto told = std::make_shared<LargeTold>(std::move(progress), std::move(stop));
  return on_account_images(request, std::move(transport),
                           [&](bridge::AccountImages& account, bridge::CollectionImages& folder) {
                             return account.fetchAllLarge(base, folder, told);
                           });
}

// Trims cached large images in three steps: the core picks candidates for the limit, the account
// confirms which of their names it has, and the removal gets that confirmed list. Gives the core's
// count, or 0 when there is nothing to remove. A failed confirmation ends the run before anything
// is removed.
std::expected<std::uint64_t, CloudError> trim_large_cache(const std::string& api,
                                                          const std::optional<std::string>& token,
                                                          std::shared_ptr<boundary::WebTransport> transport,
                                                          const std::vector<CachedFolder>& folders,
                                                          std::int64_t limit) {
  // The return type is spelled out because the early `return 0` is an int and would clash with the
  // type of the last return.
  return as_cloud_result([&]() -> std::uint64_t {
    std::vector<bridge::CachedCollection> collections;
    collections.reserve(folders.size());
    for (const CachedFolder& each : folders)
      collections.push_back(
          {each.base, bridge::CollectionImages::open(each.images_folder, std::make_shared<CodecService>())});
    const std::vector<bridge::CacheCandidate> candidates = bridge::largeCacheCandidates(collections, limit);
    // Leaves before the account is asked, so a cache with no candidates costs no request.
    if (candidates.empty()) return 0;
    std::vector<std::string> names;
    names.reserve(candidates.size());
    for (const bridge::CacheCandidate& candidate : candidates) names.push_back(candidate.name);
    bridge::AccountImages account(std::make_shared<CloudTransportService>(api, token, std::move(transport)));
    const std::vector<std::string> confirmed = account.confirmedOnAccount(names);
    if (confirmed.empty()) return 0;
    // Gets the same candidates and opened collections as the selection above, so the removal works
    // on what was chosen there.
    return bridge::largeCacheRemove(candidates, confirmed, collections);
  });
}

std::expected<AccountListing, CloudError> preview(const std::string& api,
                                                  const std::optional<std::string>& token,
                                                  std::shared_ptr<boundary::WebTransport> transport,
                                                  const std::string& apart, const std::string& device_id,
                                                  const std::string& account) {
  // Kept in a variable instead of returned at once, so that the files are deleted after a failure
  // as well as after a success.
  auto listing = as_cloud_result([&] {
    return account_listing_of(
        bridge::previewAccount(std::make_shared<CloudTransportService>(api, token, std::move(transport)),
                               apart, device_id, account));
  });
  // Deletes the database with SQLite's two companion files: for "x.db" also "x.db-wal" and
  // "x.db-shm". A file that is not there is no error, as the result is ignored. `apart` must
  // therefore name a file made for this preview alone, since nothing at that path is kept.
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((apart + suffix).c_str());
  return listing;
}

std::expected<PassReport, CloudError> pass(const PassRequest& request,
                                           std::shared_ptr<boundary::WebTransport> transport) {
  // The fields are filled by position, in the order of `SyncPass`: two neighbours of the same type
  // could be swapped without the compiler noticing.
  const bridge::SyncPass asked{request.meta_path, request.device_id,          request.account,
                               request.now,       request.send_mass_deletion, request.compared_recently};
  return as_cloud_result([&] {
    // The report is converted inside the guarded call, so a failure there becomes an error too.
    // The places and the observer refer to `request`, which the caller keeps alive while this
    // blocks.
    return pass_report_of(bridge::syncAccount(
        asked, std::make_shared<CloudTransportService>(request.api, request.token, std::move(transport)),
        std::make_shared<PassPlaces>(request), std::make_shared<CodecService>(),
        std::make_shared<PassTold>(request)));
  });
}

}  // namespace core_sync

}  // namespace quillex::core_services
