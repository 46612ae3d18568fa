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

}  // namespace quillex::core_services
