#pragma once

// The services that the application implements for the core. The core calls them from whichever of its
// threads runs the work that needs them, so implementations must be safe to call from any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::boundary {

// A header of a request to the account service or of its answer.
struct CloudHeader {
  std::string name;
  std::string value;
  bool operator==(const CloudHeader&) const = default;
};

// One request of the account service: `path` is below the service's root, with its query
// ("journals/<id>?after=3").
struct CloudRequest {
  std::string method;
  std::string path;
  std::vector<CloudHeader> headers;
  std::string body;
  bool operator==(const CloudRequest&) const = default;
};

// The answer as it came, whatever its status; headers in the order received.
struct CloudResponse {
  std::uint16_t status = 0;
  std::vector<CloudHeader> headers;
  std::string body;
};

// No answer came: what the system said of it.
struct CloudUnreachable {
  std::string message;
  const std::string& display() const { return message; }
};

// Carries the requests of the account service. The application joins the path to the service's address and
// adds the signed-in session's authorization; the core never sees the token.
class CloudTransport {
 public:
  virtual ~CloudTransport() = default;
  virtual std::expected<CloudResponse, CloudUnreachable> send(const CloudRequest& request) = 0;
};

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
