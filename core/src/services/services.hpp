#pragma once

// The services that the application implements for the core. The core calls them from whichever of its
// threads runs the work that needs them, so implementations must be safe to call from any thread. Every
// method blocks its calling thread until it returns; those asking whether to stop answer at once.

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

// A header of a request to a catalogue source or of its answer.
struct WebHeader {
  std::string name;
  std::string value;
  bool operator==(const WebHeader&) const = default;
};

// One request to a catalogue source, always over HTTPS: a GET, or a POST with its body. `headers` are all
// the headers sent; the transport adds none.
struct WebRequest {
  std::string method;
  std::string url;
  std::vector<WebHeader> headers;
  std::string body;
  std::uint32_t timeout_seconds = 0;
  bool operator==(const WebRequest&) const = default;
};

// A source's answer as it came, whatever its status.
struct WebResponse {
  std::uint16_t status = 0;
  std::vector<WebHeader> headers;
  std::string body;
};

// No answer came (no network, the source out of reach, a wait longer than the request's time-out).
struct WebUnreachable {
  std::string message;
  const std::string& display() const { return message; }
};

// Carries one request to a catalogue source and back, with no cookie and no cache.
class WebTransport {
 public:
  virtual ~WebTransport() = default;
  virtual std::expected<WebResponse, WebUnreachable> send(const WebRequest& request) = 0;
};

// What the platform knows better than the core about the files an import meets.
class ImportPlatform {
 public:
  virtual ~ImportPlatform() = default;
  // Whether a file of that name is an image, judged by the type its extension has on this system, not by
  // decoding it.
  virtual bool may_be_an_image(std::string_view file_name) = 0;
};

// Reads a settings file that is not JSON (a property list of an older edition) and gives it back as JSON.
class SettingsReader {
 public:
  virtual ~SettingsReader() = default;
  // The settings as a JSON text; nothing for what the platform does not read either.
  virtual std::optional<std::string> as_json(std::string_view data) = 0;
};

// Where the platform keeps a collection.
class SyncPlaces {
 public:
  virtual ~SyncPlaces() = default;
  // The path of the collection's base; a pass makes the base there when the collection comes from
  // another device.
  virtual std::string base(std::string_view collection) = 0;
  virtual std::string images(std::string_view collection) = 0;
};

// The steps of a publication.
enum class PublishStep { writing, connecting, sending, replacing, erasing, checking };

// Where a publication is, in files and bytes.
struct PublishProgress {
  PublishStep step = PublishStep::writing;
  std::uint64_t files_done = 0;
  std::uint64_t files_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
  bool operator==(const PublishProgress&) const = default;
};

// Why the system refused a server's certificate.
enum class CertificateReason { other_name, unknown_issuer, expired, other };

// A server's certificate that the system refused, put to the user.
struct CertificateQuestion {
  std::string host;
  std::uint16_t port = 0;
  std::vector<std::string> names;
  // SHA-256 of the certificate's DER form.
  std::string fingerprint;
  CertificateReason reason = CertificateReason::other;
  bool operator==(const CertificateQuestion&) const = default;
};

// The key of an SFTP server at the first connection to it.
struct HostKeyQuestion {
  std::string host;
  std::uint16_t port = 0;
  std::string algorithm;
  std::string fingerprint;
  bool operator==(const HostKeyQuestion&) const = default;
};

// What the application gives a publication and a connection trial. `is_cancelled` is asked about ten
// times a second; the trust questions block until the user answers.
class PublishObserver {
 public:
  virtual ~PublishObserver() = default;
  virtual void progress(const PublishProgress& progress) = 0;
  virtual bool is_cancelled() = 0;
  // True trusts that certificate for that server from then on.
  virtual bool trust_certificate(const CertificateQuestion& question) = 0;
  // True remembers the key from then on; a different key later stops without a question.
  virtual bool trust_host_key(const HostKeyQuestion& question) = 0;
};

// The platform's HTTP for reading a published site back.
class PublicCheck {
 public:
  virtual ~PublicCheck() = default;
  // What `address` serves, read without any cache; nothing when nothing could be read.
  virtual std::optional<std::string> read(std::string_view address) = 0;
};

// Follows the writing of the demo collection.
class DemoProgress {
 public:
  virtual ~DemoProgress() = default;
  virtual void written(std::uint64_t cards) = 0;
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
