#pragma once

// The application's libcurl transport as it is handed to the core across the interface. Its calls block
// their thread: callers run them off the main thread.

#include <memory>
#include <optional>
#include <string>

#include "QuillexCore/services/web_transport.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::core_services {

class WebTransportService final : public bridge::WebTransport {
 public:
  WebTransportService() : transport_(std::make_unique<CurlWebTransport>()) {}
  // Over another transport of the same kind (a test's, trusting its own authority).
  explicit WebTransportService(std::unique_ptr<CurlWebTransport> transport)
      : transport_(std::move(transport)) {}

  // The answer whatever its status; `WebUnreachable` when none came.
  bridge::WebResponse send(const bridge::WebRequest& request) override;
  // The bytes of a thumbnail of the add sheet, or nothing: an address that is not HTTPS, no answer, or a
  // status other than 200. Neither paced nor retried; it blocks its thread.
  std::optional<bridge::Bytes> thumbnail(const std::string& address);

 private:
  std::unique_ptr<CurlWebTransport> transport_;
};

// The read-back of a published site's address for the core's check: one GET of the address, asking every
// cache to be bypassed, answered within 20 seconds; the body of a 200 answer (up to the transport's page
// bound), or nothing. The user's site may be served over plain HTTP, so this check alone sends it: it
// carries no secret, no cookie and no credential, and HTTPS is still verified.
class SiteAddressCheck final : public bridge::PublicCheck {
 public:
  static constexpr std::uint32_t kAnswerSeconds = 20;
  SiteAddressCheck() : transport_(CurlWebTransport::reading_public_pages()) {}
  // Over another transport of the same kind (a test's, trusting its own authority).
  explicit SiteAddressCheck(std::unique_ptr<CurlWebTransport> transport) : transport_(std::move(transport)) {}

  std::optional<bridge::Bytes> read(const std::string& address) override;

 private:
  std::unique_ptr<CurlWebTransport> transport_;
};

}  // namespace quillex::core_services
