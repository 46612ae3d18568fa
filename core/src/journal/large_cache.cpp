/*
 * Chooses which large image files may leave this device and later deletes the ones the account
 * confirmed. Choosing gathers the cited large files of all collections into one list, oldest
 * modification first, and takes from its front until the rest fits the limit. Deleting asks each
 * collection again whether it holds unsent changes, since that may have changed between the two
 * steps.
 */
#include "journal/large_cache.hpp"

#include <algorithm>
#include <system_error>

#include "journal/images_queries.hpp"

namespace quillex::journal::images::large_cache {

namespace {

struct Held {
  Candidate candidate;
  quillex::images::folder::Held file;
};

}  // namespace

ImagesResult<std::vector<Candidate>> candidates(const std::vector<Collection>& collections,
                                                std::int64_t limit) {
  std::vector<Held> held;
  for (std::size_t at = 0; at < collections.size(); ++at) {
    const Collection& collection = collections[at];
    auto unsent = collection.base->holds_unsent();
    if (!unsent) return std::unexpected(PassError(std::move(unsent.error())));
    if (*unsent) continue;
    auto cited = cited_images(*collection.base);
    if (!cited) return std::unexpected(PassError(std::move(cited.error())));
    for (quillex::images::folder::Held& file : collection.folder->held_large()) {
      // Braced initialisers run from left to right, so the name is copied into the candidate
      // before the file is moved from.
      if (cited->contains(file.name)) held.push_back({{at, file.name}, std::move(file)});
    }
  }
  std::stable_sort(held.begin(), held.end(),
                   [](const Held& a, const Held& b) { return a.file.modified < b.file.modified; });
  // Sizes are unsigned and may pass the largest signed value: the total is kept wide enough for both.
  __int128 total = 0;
  for (const Held& one : held) total += one.file.size;
  std::vector<Candidate> chosen;
  for (const Held& one : held) {
    // With files of 40, 30 and 20 bytes and a limit of 60, the total of 90 falls to 50 after the
    // first, and the other two stay.
    if (total <= limit) break;
    chosen.push_back(one.candidate);
    total -= one.file.size;
  }
  return chosen;
}

ImagesResult<std::uint64_t> remove(const std::vector<Candidate>& candidates,
                                   const std::set<std::string>& confirmed,
                                   const std::vector<Collection>& collections) {
  std::uint64_t removed = 0;
  for (std::size_t at = 0; at < collections.size(); ++at) {
    const Collection& collection = collections[at];
    auto unsent = collection.base->holds_unsent();
    if (!unsent) return std::unexpected(PassError(std::move(unsent.error())));
    if (*unsent) continue;
    for (const Candidate& candidate : candidates) {
      // Candidates name their collection by index, so the list must have the same order as when
      // they were chosen.
      if (candidate.collection != at || !confirmed.contains(candidate.name)) continue;
      const std::filesystem::path path = collection.folder->path(candidate.name, false);
      std::error_code failed;
      const bool gone = !path.empty() && std::filesystem::remove(path, failed);
      if (!gone) {
        // std::filesystem::remove returns false without an error code when no file is there;
        // ENOENT stands for that case and for an empty path.
        const int code = failed ? failed.value() : ENOENT;
        return std::unexpected(PassError(Disk{quillex::images::folder::FileError::of_errno(code).message}));
      }
      ++removed;
    }
  }
  return removed;
}

}  // namespace quillex::journal::images::large_cache
