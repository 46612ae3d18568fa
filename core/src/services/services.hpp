#pragma once

// The services that the application implements for the core. The core calls them from whichever of its
// threads runs the work that needs them, so implementations must be safe to call from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillex::boundary {

// Where the draft base finds the base of a collection.
class DraftBases {
 public:
  virtual ~DraftBases() = default;
  // The path of the collection's base file; nothing when the collection is gone.
  virtual std::optional<std::string> base(std::string_view collection) = 0;
};

// The platform's image decoder and JPEG encoder.
class ImageCodec {
 public:
  virtual ~ImageCodec() = default;
  // The image no larger than `side` on its longer side (never enlarged), turned upright, in sRGB, encoded
  // as JPEG at `quality` (0 to 1) without metadata; nothing for bytes that no decoder reads.
  virtual std::optional<std::string> reduced(std::string_view data, std::uint32_t side, double quality) = 0;
};

// Follows the fetching of an account's large images.
class LargeImagesObserver {
 public:
  virtual ~LargeImagesObserver() = default;
  virtual void progress(std::int64_t here, std::int64_t cited) = 0;
  // True once the user stopped the fetching.
  virtual bool cancelled() = 0;
};

// Follows the addition of cards from the web.
class WebAddObserver {
 public:
  virtual ~WebAddObserver() = default;
  virtual void progress(std::uint32_t done, std::uint32_t total) = 0;
  // True once the user stopped the addition.
  virtual bool cancelled() = 0;
};

}  // namespace quillex::boundary
