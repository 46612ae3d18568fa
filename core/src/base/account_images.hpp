#pragma once

// The account's images as the application reaches them: the large sizes it keeps for this device (bring
// back what a gesture needs, fetch one someone waits to see, fetch all a collection cites) and the cache of
// large sizes on this device, kept under a budget by removing those the account confirmed it holds.
//
//   AccountImages account(transport);
//   auto chosen = large_cache_candidates(collections, limit);           // no network
//   auto confirmed = account.confirmed_on_account(names_of(*chosen));
//   auto removed = large_cache_remove(*chosen, *confirmed, collections);

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/images.hpp"
#include "base/pass_records.hpp"
#include "journal/image_sync.hpp"
#include "journal/large_cache.hpp"
#include "services/services.hpp"

namespace quillex::base::account_images {

using journal::images::BroughtBack;
using pass::SyncProblem;
// A large size that may leave the cache: its collection's index in the list given, and its name.
using CacheCandidate = journal::images::large_cache::Candidate;

template <class T>
using AccountResult = std::expected<T, SyncProblem>;

// A collection the cache counts.
struct CachedCollection {
  // The path of its base.
  std::string base;
  images::CollectionImages images;
};

class AccountImages {
 public:
  explicit AccountImages(std::shared_ptr<boundary::CloudTransport> transport)
      : transport_(std::move(transport)) {}

  // The large size when the account has it, else its thumbnail; a size already here asks nothing.
  AccountResult<BroughtBack> bring_back(std::string_view name, const images::CollectionImages& images) const;
  // Where the large size is now; none when the account does not have it.
  AccountResult<std::optional<std::string>> fetch_large(std::string_view name,
                                                        const images::CollectionImages& images) const;
  // Every large size the base's lines cite and the folder lacks; how many came.
  AccountResult<std::int64_t> fetch_all_large(std::string_view base, const images::CollectionImages& images,
                                              boundary::LargeImagesObserver& observer) const;
  // The names whose large size the account has, each once, in byte order.
  AccountResult<std::vector<std::string>> confirmed_on_account(const std::vector<std::string>& names) const;

 private:
  std::shared_ptr<boundary::CloudTransport> transport_;
};

AccountResult<std::vector<CacheCandidate>> large_cache_candidates(
    const std::vector<CachedCollection>& collections, std::int64_t limit);
// How many large files left.
AccountResult<std::uint64_t> large_cache_remove(const std::vector<CacheCandidate>& candidates,
                                                const std::vector<std::string>& confirmed,
                                                const std::vector<CachedCollection>& collections);

}  // namespace quillex::base::account_images
