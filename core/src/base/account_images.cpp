/*
 * Serves the large sizes of images in two halves: the methods of `AccountImages` reach the account
 * through a transport, while the two cache functions work on the device's bases and folders and
 * take no transport. Each method builds its image sync for that one call with `with_sync`; the
 * cache functions first open the bases they are given with `open_all`. To trim the cache,
 * candidates are chosen, their names are confirmed on the account, and the removal gets both
 * lists. A failure of the journal's layer leaves here as a `SyncProblem`, through `problem`.
 */
#include "base/account_images.hpp"

#include <set>

#include "cloud/cloud_journal.hpp"
#include "journal/account.hpp"

namespace quillex::base::account_images {

namespace {

// `T` stands only in the return type, so the compiler cannot deduce it and each caller names it.
template <class T>
AccountResult<T> problem(journal::PassError error) {
  return std::unexpected(SyncProblem::of(error));
}

// Runs the work with an image sync over the transport and the contract's limits.
template <class Work>
auto with_sync(boundary::CloudTransport& transport, Work&& work) {
  // The storage and the sync over it last only for this call: what the work returns must point at
  // neither.
  const journal::JournalLimits& limits = journal::JournalLimits::embedded();
  journal::cloud::CloudImages storage(transport, limits);
  const journal::images::ImageSync sync(storage, limits);
  return work(sync);
}

// The bases of the collections, opened in order, and each with its folder.
struct Opened {
  // `collections` points at the elements of `bases`. Moving an `Opened` keeps those elements where
  // they are, but a copy would still point into the one it was copied from.
  std::vector<store::CollectionStore> bases;
  std::vector<journal::images::large_cache::Collection> collections;
};

// One base that fails to open fails the whole call, and those opened before it are released with
// `opened`. The result also points at the folders inside the caller's list, so that list must
// outlive it.
AccountResult<Opened> open_all(const std::vector<CachedCollection>& collections) {
  Opened opened;
  opened.bases.reserve(collections.size());
  for (const CachedCollection& collection : collections) {
    auto base = journal::account::open_base(collection.base);
    if (!base) return problem<Opened>(std::move(base.error()));
    opened.bases.push_back(std::move(*base));
  }
  // Addresses are taken only once `bases` has its final size, since a growing vector may move its
  // elements. The order of the list is kept, so an index means the same collection in both.
  for (std::size_t at = 0; at < collections.size(); ++at) {
    opened.collections.push_back({&opened.bases[at], &collections[at].images.folder()});
  }
  return opened;
}

}  // namespace

// Works from the folder alone and opens no base, as does `fetch_large`.
AccountResult<BroughtBack> AccountImages::bring_back(std::string_view name,
                                                     const images::CollectionImages& images) const {
  auto brought = with_sync(*transport_, [&](const journal::images::ImageSync& sync) {
    return sync.bring_back(name, images.folder());
  });
  if (!brought) return problem<BroughtBack>(std::move(brought.error()));
  return *brought;
}

AccountResult<std::optional<std::string>> AccountImages::fetch_large(
    std::string_view name, const images::CollectionImages& images) const {
  auto fetched = with_sync(*transport_, [&](const journal::images::ImageSync& sync) {
    return sync.fetch_large(name, images.folder());
  });
  if (!fetched) return problem<std::optional<std::string>>(std::move(fetched.error()));
  return std::move(*fetched);
}

AccountResult<std::int64_t> AccountImages::fetch_all_large(std::string_view base,
                                                           const images::CollectionImages& images,
                                                           boundary::LargeImagesObserver& observer) const {
  auto opened = journal::account::open_base(base);
  if (!opened) return problem<std::int64_t>(std::move(opened.error()));
  auto fetched = with_sync(*transport_, [&](const journal::images::ImageSync& sync) {
    // The observer is captured by reference and called while the fetch runs, so it has to live
    // until this method returns.
    return sync.fetch_all_large(
        *opened, images.folder(),
        [&observer](std::int64_t here, std::int64_t cited) { observer.progress(here, cited); },
        [&observer] { return observer.cancelled(); });
  });
  if (!fetched) return problem<std::int64_t>(std::move(fetched.error()));
  return static_cast<std::int64_t>(fetched->arrived);
}

AccountResult<std::vector<std::string>> AccountImages::confirmed_on_account(
    const std::vector<std::string>& names) const {
  auto held = with_sync(
      *transport_, [&](const journal::images::ImageSync& sync) { return sync.confirmed_on_account(names); });
  if (!held) return problem<std::vector<std::string>>(std::move(held.error()));
  // The set both sorts the names and drops repeats: "b", "a", "b" comes out as "a", "b".
  const std::set<std::string> once(held->begin(), held->end());
  return std::vector<std::string>(once.begin(), once.end());
}

AccountResult<std::vector<CacheCandidate>> large_cache_candidates(
    const std::vector<CachedCollection>& collections, std::int64_t limit) {
  auto opened = open_all(collections);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto chosen = journal::images::large_cache::candidates(opened->collections, limit);
  if (!chosen) return problem<std::vector<CacheCandidate>>(std::move(chosen.error()));
  return std::move(*chosen);
}

// A candidate names its collection by index, so `collections` must be the list the candidates were
// chosen from, in the same order. With candidates chosen from A, B, passing B, A would make index
// 1 mean A instead of B.
AccountResult<std::uint64_t> large_cache_remove(const std::vector<CacheCandidate>& candidates,
                                                const std::vector<std::string>& confirmed,
                                                const std::vector<CachedCollection>& collections) {
  auto opened = open_all(collections);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const std::set<std::string> names(confirmed.begin(), confirmed.end());
  auto removed = journal::images::large_cache::remove(candidates, names, opened->collections);
  if (!removed) return problem<std::uint64_t>(std::move(removed.error()));
  return *removed;
}

}  // namespace quillex::base::account_images
