/*
 * Carries web requests from the core to the application's transport, and runs the catalogue calls
 * on detached threads that report through futures. `send` converts the records both ways and turns
 * a missing answer into an exception. The catalogue functions pass their call and a ready-made
 * fallback to `on_its_own_thread`, so a failure arrives as an ordinary value and not as an
 * exception from the future.
 */
#include "web_transport_service.hpp"

#include <thread>

namespace quillex::core_services {

namespace {

// Runs the call on a thread of its own; what it throws, or a thread that cannot start, gives the fallback.
template <class Result, class Call>
std::future<Result> on_its_own_thread(Call call, Result fallback) {
  // Shared because the new thread and the handler below may each have to fulfil it: moved into the
  // closure, it would be gone when the thread fails to start.
  auto promise = std::make_shared<std::promise<Result>>();
  std::future<Result> future = promise->get_future();
  try {
    // `fallback` is copied here, not moved, so that the outer one is still whole if the start
    // fails. The thread is detached, and a future obtained from a promise does not wait in its
    // destructor, so the caller can drop it freely.
    std::thread([promise, call = std::move(call), fallback]() mutable {
      try {
        promise->set_value(call());
      } catch (...) {
        promise->set_value(std::move(fallback));
      }
    }).detach();
  } catch (const std::system_error&) {
    promise->set_value(std::move(fallback));
  }
  return future;
}

bridge::WebTrouble no_thread() { return bridge::WebTrouble{bridge::WebTrouble::Unreachable{"no thread"}}; }

}  // namespace

bridge::WebResponse WebTransportService::send(const bridge::WebRequest& request) {
  // The body is copied by range, so zero bytes inside it survive.
  boundary::WebRequest own{request.method,
                           request.url,
                           {},
                           std::string(request.body.begin(), request.body.end()),
                           request.timeoutSeconds};
  for (const bridge::WebHeader& header : request.headers) own.headers.push_back({header.name, header.value});
  std::expected<boundary::WebResponse, boundary::WebUnreachable> answer = transport_->send(own);
  // Only the lack of an answer throws; a status such as 404 is returned like any other.
  if (!answer)
    throw bridge::WebUnreachable(bridge::WebUnreachable::Unreachable{std::move(answer.error().message)});
  bridge::WebResponse out{answer->status, {}, bridge::Bytes(answer->body.begin(), answer->body.end())};
  for (boundary::WebHeader& header : answer->headers)
    out.headers.push_back({std::move(header.name), std::move(header.value)});
  return out;
}

namespace web_catalog {

std::future<bridge::WebPage> search(bridge::WebSearch search,
                                    std::shared_ptr<bridge::WebTransport> transport) {
  // The closure owns the search and a share of the transport, so both outlive the caller's own
  // copies until the call ends.
  return on_its_own_thread<bridge::WebPage>(
      [search = std::move(search), transport = std::move(transport)] {
        return bridge::webSearch(search, transport);
      },
      bridge::WebPage{{}, false, no_thread()});
}

std::future<bridge::WebComplement> complement(bridge::WebComplementAsk ask,
                                              std::shared_ptr<bridge::WebTransport> transport) {
  return on_its_own_thread<bridge::WebComplement>(
      [ask = std::move(ask), transport = std::move(transport)] {
        return bridge::webComplement(ask, transport);
      },
      bridge::WebComplement{bridge::WebComplement::Failed{no_thread()}});
}

std::future<bridge::WebComplement> complement(bridge::WebComplementAsk ask, bridge::WebHit choosing,
                                              std::shared_ptr<bridge::WebTransport> transport) {
  return on_its_own_thread<bridge::WebComplement>(
      [ask = std::move(ask), choosing = std::move(choosing), transport = std::move(transport)] {
        return bridge::webComplementChoose(ask, choosing, transport);
      },
      bridge::WebComplement{bridge::WebComplement::Failed{no_thread()}});
}

}  // namespace web_catalog

}  // namespace quillex::core_services
