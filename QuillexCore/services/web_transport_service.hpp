#pragma once

// The application's libcurl transport as it is handed to the core across the interface, and the catalogue
// calls that wait on the network, each run on a thread of its own so that the caller's thread never waits
// on a source. A call whose thread fails gives its fallback, carrying `Unreachable` "no thread"; the unlink
// and the add give the failure itself.

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuillexCore/services/web_transport.hpp"
#include "QuillexCore/store/web_store.hpp"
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

namespace web_catalog {

// The direct calls, on the caller's thread: the sources of a category, those sources in the user's order and
// choices, the code a typed or scanned text is, and the source that completes a result.
inline std::vector<bridge::WebSource> sources(const std::optional<std::string>& category,
                                              const std::string& language) {
  return bridge::webSources(category, language);
}
inline std::vector<bridge::WebSource> sources(const std::optional<std::string>& category,
                                              const std::string& language,
                                              const std::vector<std::string>& order,
                                              const std::vector<bridge::WebSourceChoice>& choices) {
  return bridge::webSourcesArranged(category, language, order, choices);
}
inline std::optional<bridge::WebCode> code(const std::string& text) { return bridge::webCode(text); }
inline std::optional<std::string> completer(const bridge::WebComplementAsk& ask) {
  return bridge::webComplementBy(ask);
}

// One page of results, searched on a new thread. A call that fails there gives a page without hits whose
// trouble is `Unreachable` "no thread".
std::future<bridge::WebPage> search(bridge::WebSearch search,
                                    std::shared_ptr<bridge::WebTransport> transport);
// A result completed, or completed with the film chosen; a failure there gives `Failed` "no thread".
std::future<bridge::WebComplement> complement(bridge::WebComplementAsk ask,
                                              std::shared_ptr<bridge::WebTransport> transport);
std::future<bridge::WebComplement> complement(bridge::WebComplementAsk ask, bridge::WebHit choosing,
                                              std::shared_ptr<bridge::WebTransport> transport);

// A page of authors or series; a failure there gives no badges and `Unreachable` "no thread".
std::future<bridge::WebBadgePage> badges(bridge::WebSearch search, std::string kind,
                                         std::shared_ptr<bridge::WebTransport> transport);
// One turn of the phone relay.
std::future<bridge::WebPhoneCodes> phone_codes(std::string auth,
                                               std::shared_ptr<bridge::WebTransport> transport);
// The link of an account: begun, finished from the address the browser came back to, renewed, revoked.
// `now` is the system clock's seconds.
std::future<bridge::WebAccountBegun> begin_account(std::string source, std::string redirect,
                                                   std::shared_ptr<bridge::WebTransport> transport);
std::future<bridge::WebAccountOutcome> finish_account(bridge::WebAccountStart start, std::string callback,
                                                      std::shared_ptr<bridge::WebTransport> transport);
std::future<bridge::WebAccountOutcome> refresh_account(std::string source, std::string account, bool force,
                                                       std::shared_ptr<bridge::WebTransport> transport);
std::future<void> unlink_account(std::string source, std::string account,
                                 std::shared_ptr<bridge::WebTransport> transport);
// The chosen results added to the base at the path, opened patiently, with the images of the folder at
// `images`.
std::future<WebAddOutcome> add(std::vector<bridge::WebChosen> chosen, std::string path, WebAddTarget target,
                               std::shared_ptr<bridge::WebTransport> transport, std::string images,
                               std::shared_ptr<bridge::WebAddObserver> observer);
// A thumbnail fetched on a thread of its own.
std::future<std::optional<bridge::Bytes>> thumbnail(std::string address,
                                                    std::shared_ptr<WebTransportService> transport);

}  // namespace web_catalog

}  // namespace quillex::core_services
