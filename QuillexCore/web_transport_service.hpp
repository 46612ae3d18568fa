#pragma once

// The application's libcurl transport as it is handed to the core across the interface, and the catalogue
// calls that wait on the network, each run on a thread of its own so that the caller's thread never waits
// on a source.

#include <future>
#include <memory>

#include "quillex/bridge/generated/bridge.hpp"
#include "web_transport.hpp"

namespace quillex::core_services {

class WebTransportService final : public bridge::WebTransport {
 public:
  WebTransportService() : transport_(std::make_unique<CurlWebTransport>()) {}
  // Over another transport of the same kind (a test's, trusting its own authority).
  explicit WebTransportService(std::unique_ptr<CurlWebTransport> transport)
      : transport_(std::move(transport)) {}

  // The answer whatever its status; `WebUnreachable` when none came.
  bridge::WebResponse send(const bridge::WebRequest& request) override;

 private:
  std::unique_ptr<CurlWebTransport> transport_;
};

namespace web_catalog {

// One page of results, searched on a new thread. A call that fails there gives a page without hits whose
// trouble is `Unreachable` "no thread".
std::future<bridge::WebPage> search(bridge::WebSearch search,
                                    std::shared_ptr<bridge::WebTransport> transport);
// A result completed, or completed with the film chosen; a failure there gives `Failed` "no thread".
std::future<bridge::WebComplement> complement(bridge::WebComplementAsk ask,
                                              std::shared_ptr<bridge::WebTransport> transport);
std::future<bridge::WebComplement> complement(bridge::WebComplementAsk ask, bridge::WebHit choosing,
                                              std::shared_ptr<bridge::WebTransport> transport);

}  // namespace web_catalog

}  // namespace quillex::core_services
