#pragma once

// The cache of large images on this device. The account keeps the large size of every image it holds, so
// that size may leave a folder and be fetched again when someone opens it; thumbnails always stay. Choosing
// touches no network: the application asks the account to confirm the candidates' names between the two
// steps, and only confirmed large files of collections with nothing left to send are removed.
//
//   auto chosen = large_cache::candidates(collections, limit);
//   auto confirmed = sync.confirmed_on_account(names_of(*chosen));
//   auto removed = large_cache::remove(*chosen, confirmed_set, collections);

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "journal/image_sync.hpp"

namespace quillex::journal::images::large_cache {

// A collection the cache counts, named by its index in the caller's list.
struct Collection {
  store::CollectionStore* base = nullptr;
  const ImageFolder* folder = nullptr;
};

// A large size that may leave.
struct Candidate {
  std::uint64_t collection = 0;
  std::string name;
  bool operator==(const Candidate&) const = default;
};

// The cited large files to remove, longest ago used first, until what stays is at most `limit` bytes; none
// when it already is. A collection holding unsent changes gives none, and its files do not count.
ImagesResult<std::vector<Candidate>> candidates(const std::vector<Collection>& collections,
                                                std::int64_t limit);

// Removes the large files of the candidates whose names the account confirmed, except in collections that
// came to hold unsent changes since; how many left.
ImagesResult<std::uint64_t> remove(const std::vector<Candidate>& candidates,
                                   const std::set<std::string>& confirmed,
                                   const std::vector<Collection>& collections);

}  // namespace quillex::journal::images::large_cache
