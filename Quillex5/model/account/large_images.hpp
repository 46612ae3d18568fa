#pragma once

// Large images fetched from the account when a gesture needs one this device lacks: one image, one image an
// undo brings back, or every image of a collection before an export; and the cache of large sizes kept within
// its limit. The core's calls run on the thread of the core's calls; the window that shows the collection
// reads its images again when something came. Nothing happens without a session, and no failure is told: the
// image stays missing until a gesture asks again. Main thread only.
//
//   images.start_fetching(name, collection);   // one background fetch at a time per image name

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "Quillex5/model/account/account_session.hpp"
#include "Quillex5/model/observation.hpp"

namespace quillex::app {

enum class ImagesChange { Fetching };
using ImagesChanges = Changes<ImagesChange>;

class LargeImages final : public Noticed<ImagesChange> {
 public:
  // The bytes of large sizes this device keeps of the account's collections without a user default.
  static constexpr std::int64_t large_images_kept_bytes = std::int64_t{2} << 30;

  LargeImages(const AccountContext& context, const AccountSession& session)
      : context_(context), session_(session) {}

  const std::set<std::string>& fetching() const { return fetching_; }
  // The user default "largeImagesKeptBytes" when it holds a whole number of at least 0, else the default.
  std::int64_t kept() const;

  // The large size of an image a view shows from its thumbnail meanwhile: fetched once in the background.
  void start_fetching(const std::string& name, const std::string& collection);
  // Where the large size is now; none when the account lacks it or did not answer.
  void fetch(const std::string& name, const std::string& collection,
             std::function<void(std::optional<std::string>)> done);
  // What an undo could bring back of an image; none without an answer.
  void bring_back(const std::string& name, const std::string& collection,
                  std::function<void(std::optional<bridge::BroughtBack>)> done);
  // Every large size the collection cites and lacks; `progress` (here, cited) is told on the main queue,
  // `stop` (may be empty) asked there between two groups of images: what came stays.
  void fetch_all(const std::string& collection, std::function<void(std::int64_t, std::int64_t)> progress,
                 std::function<bool()> stop, std::function<void()> done);
  // Takes out of the listed collections' image folders the large sizes the account confirms it holds, those
  // shown longest ago first, until they keep no more than `kept`; after each successful pass. A failure
  // changes nothing and is not told: the next pass tries again. `done` (may be empty) gets how many left.
  void trim(std::function<void(std::uint64_t)> done = {});
  // Images of the collection arrived during a pass: its window draws them, at most once a second.
  void arriving(const std::string& collection);

 private:
  // The account's image calls for a collection: none without a session, a service or a library.
  struct Call;
  std::optional<Call> call_for(const std::string& collection) const;
  void arrived(const std::string& collection);

  const AccountContext& context_;
  const AccountSession& session_;
  std::set<std::string> fetching_;
  std::optional<std::int64_t> drawn_at_;
};

}  // namespace quillex::app
