#pragma once

// Every image transfer between a collection's image folder and the account. Images travel beside the
// journals, never inside a batch: an image goes to the account before the lines that cite it, and the
// thumbnails a collection's lines cite are fetched after those lines arrived. Transfers run eight at a time
// on worker threads of their own, each joined before its results are read; everything else (questions,
// files, callbacks) runs on the caller's thread.
//
//   ImageSync sync(storage, limits);
//   auto outcome = sync.send(names, folder, std::move(outcome_so_far));
//   auto fetched = sync.fetch_thumbnails(base, folder, on_receiving);

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "images/folder.hpp"
#include "images/names.hpp"
#include "journal/errors.hpp"
#include "journal/storage.hpp"
#include "store/collection_store.hpp"

namespace quillex::journal::images {

template <class T>
using ImagesResult = std::expected<T, PassError>;

using quillex::images::ImageSize;
using quillex::images::folder::ImageFolder;

// What sending did in one collection during one pass, carried from one send to the next.
struct SendOutcome {
  // The longest wait the service asked for.
  std::optional<std::uint64_t> busy_seconds;
  // Image sizes the service accepted: a large size and a thumbnail count two.
  std::uint64_t sent = 0;
  // Held on this device because the account is at its cap.
  std::set<std::string> waiting;
  // Held because the service had too many images on their way.
  std::set<std::string> busy;
  // Cited, yet neither in the folder nor on the account at their large size, or found damaged and removed.
  std::set<std::string> gone;
};

struct FetchOutcome {
  // Present when a fetch stopped because the service was busy.
  std::optional<std::uint64_t> busy_seconds;
  // Images written into the folder.
  std::uint64_t arrived = 0;
};

// What can be had of an image a gesture brings back and this device lacks.
enum class BroughtBack { Large, OnlySmall, Nowhere };

// How many of the cited images are here, out of how many are cited.
using Progress = std::function<void(std::int64_t here, std::int64_t cited)>;
using Receiving = std::function<void(std::int64_t done, std::int64_t total)>;
using IsCancelled = std::function<bool()>;

class ImageSync {
 public:
  // At most this many transfers at once.
  static constexpr std::size_t kWorkers = 8;

  ImageSync(ImageStorage& storage, JournalLimits limits) : storage_(storage), limits_(limits) {}

  // Sends what the account lacks of the names, in their order. Once an outcome holds waiting or busy images,
  // later sends with it put nothing and only add to them.
  ImagesResult<SendOutcome> send(const std::vector<std::string>& names, const ImageFolder& folder,
                                 SendOutcome outcome) const;
  // Compares every image the base cites with the account and sends what it lacks.
  ImagesResult<SendOutcome> send_all(store::CollectionStore& base, const ImageFolder& folder) const;

  // Fetches the size of every image the base cites that the folder lacks and the account has. With
  // `keep_trying`, a busy service is asked again after its wait; without, the fetch stops and says how long.
  ImagesResult<FetchOutcome> fetch_cited(ImageSize size, store::CollectionStore& base,
                                         const ImageFolder& folder, bool keep_trying,
                                         const Progress& progress, const Receiving& receiving,
                                         const IsCancelled& cancelled) const;
  ImagesResult<FetchOutcome> fetch_thumbnails(store::CollectionStore& base, const ImageFolder& folder,
                                              const Receiving& receiving) const;
  ImagesResult<FetchOutcome> fetch_all_large(store::CollectionStore& base, const ImageFolder& folder,
                                             const Progress& progress, const IsCancelled& cancelled) const;

  // The path of that size's file, fetched when the folder lacks it; nothing when the account lacks it too.
  // A busy service is asked four times at most.
  ImagesResult<std::optional<std::string>> fetch_one(std::string_view name, ImageSize size,
                                                     const ImageFolder& folder) const;
  ImagesResult<std::optional<std::string>> fetch_large(std::string_view name,
                                                       const ImageFolder& folder) const;
  ImagesResult<BroughtBack> bring_back(std::string_view name, const ImageFolder& folder) const;

  // The names the account has at that size, in their order. Asking also tells the service they are in use.
  CloudResult<std::vector<std::string>> held_on_account(const std::vector<std::string>& names,
                                                        ImageSize size) const;
  CloudResult<std::vector<std::string>> confirmed_on_account(const std::vector<std::string>& names) const;

 private:
  std::size_t chunk() const;

  ImageStorage& storage_;
  JournalLimits limits_;
};

// Sleeps between `seconds` and twice as long, so that devices told to wait do not all come back at once.
// Returns at once for 0 or less.
void wait_for(std::int64_t seconds);

}  // namespace quillex::journal::images
