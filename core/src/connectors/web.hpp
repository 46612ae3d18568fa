#pragma once

// Every request of the core to a catalogue source goes through `fetch`: HTTPS only ("http://" is upgraded),
// the sender's name first among the headers, spaced per host by the host's interval across the whole
// process, and repeated when the source answers 429 or 503 (four sends at most).
//
//   Sleep sleep;
//   auto answer = fetch(transport, {.url = "https://api.example.org/search?q=x"}, 15, sleep);
//   if (!answer) ... answer.error()   // NotHttps, Unreachable or Busy
//
// The pacing table reserves each request's slot before it leaves: callers on several threads get
// consecutive slots of one host and each waits for its own, while other hosts do not wait.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connectors/trouble.hpp"
#include "services/services.hpp"

namespace quillex::connectors::web {

using boundary::WebHeader;
using boundary::WebRequest;
using boundary::WebResponse;
using boundary::WebTransport;
using boundary::WebUnreachable;

// What a source builds for `fetch`: without a body a GET, with one (even empty) a POST.
struct SourceRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

using Duration = std::chrono::nanoseconds;

// How `fetch` waits.
class Pause {
 public:
  virtual ~Pause() = default;
  virtual void pause(Duration duration) = 0;
};

// Sleeps the calling thread.
class Sleep final : public Pause {
 public:
  void pause(Duration duration) override;
};

// The monotonic clock that pacing reads; tests give their own so that no test sleeps for real.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
};

// The one request sent with the retries and pacing above; any status other than a retried one is the answer.
std::expected<WebResponse, WebTrouble> fetch(WebTransport& transport, const SourceRequest& request,
                                             std::uint32_t timeout_seconds, Pause& pause);
// The same with the clock that pacing reads.
std::expected<WebResponse, WebTrouble> fetch(WebTransport& transport, const SourceRequest& request,
                                             std::uint32_t timeout_seconds, Pause& pause, Clock& clock);

// The address to send: "https://" as it is, "http://" upgraded, anything else `NotHttps`.
std::expected<std::string, WebTrouble> https(std::string_view address);
// The host part of an address, with its port, without a user part; letter case kept.
std::string host(std::string_view address);
// Every byte but ASCII letters, digits, "-", ".", "_" and "~" as "%XX".
std::string percent_encoded(std::string_view text);

// The value of the first header of that name, ASCII case ignored.
std::optional<std::string> header(const WebResponse& response, std::string_view name);

}  // namespace quillex::connectors::web
