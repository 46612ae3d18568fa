#pragma once

// The catalogue's calls to the web sources. The direct ones answer on the caller's thread; those that wait
// on the network run on the background runner and give their answer to `done` on the main queue. Each
// waiting call returns its handle: cancelled, or once the `WebCalls` that started it has gone, the call never
// answers. A call that throws gives its fallback: a search or a page of badges without hits, a phone turn
// without codes, an account call without an account, each with the trouble `Unreachable` and the failure's
// text; a complement that `Failed` with that trouble, and no thumbnail. The unlink and the add give the
// failure itself.
//
//   WebCalls calls(scheduling);
//   Delayed searching = calls.search(search, transport, [this](bridge::WebPage page) { show(page); });
//   searching.cancel();  // a new search replaces it: its page never lands

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/keyring_queue.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "QuillexCore/services/web_transport_service.hpp"
#include "QuillexCore/store/web_store.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {

class WebCalls {
 public:
  template <class Result>
  using Done = std::function<void(Result)>;
  using Transport = std::shared_ptr<bridge::WebTransport>;
  // Results added out of results chosen.
  using AddCount = std::pair<std::int64_t, std::int64_t>;

  explicit WebCalls(Scheduling scheduling) : scheduling_(std::move(scheduling)) {}
  WebCalls(const WebCalls&) = delete;
  WebCalls& operator=(const WebCalls&) = delete;

  // The direct calls: the sources of a category, those sources in the user's order and choices, the code a
  // typed or scanned text is, and the source that completes a result.
  static std::vector<bridge::WebSource> sources(const std::optional<std::string>& category,
                                                const std::string& language);
  static std::vector<bridge::WebSource> sources(const std::optional<std::string>& category,
                                                const std::string& language,
                                                const std::vector<std::string>& order,
                                                const std::vector<bridge::WebSourceChoice>& choices);
  static std::optional<bridge::WebCode> code(const std::string& text);
  static std::optional<std::string> completer(const bridge::WebComplementAsk& ask);

  // One page of results.
  Delayed search(bridge::WebSearch search, Transport transport, Done<bridge::WebPage> done) const;
  // A result completed, or completed with the film chosen.
  Delayed complement(bridge::WebComplementAsk ask, Transport transport,
                     Done<bridge::WebComplement> done) const;
  Delayed complement(bridge::WebComplementAsk ask, bridge::WebHit choosing, Transport transport,
                     Done<bridge::WebComplement> done) const;
  // A page of authors or series.
  Delayed badges(bridge::WebSearch search, std::string kind, Transport transport,
                 Done<bridge::WebBadgePage> done) const;
  // One turn of the phone relay.
  Delayed phone_codes(std::string site, std::string auth, Transport transport,
                      Done<bridge::WebPhoneCodes> done) const;

  // The link of an account: begun, finished from the address the browser came back to, renewed, revoked.
  // Expiries count from the clock's instant when the call is made.
  Delayed begin_account(std::string source, std::string redirect, Transport transport,
                        Done<bridge::WebAccountBegun> done) const;
  Delayed finish_account(bridge::WebAccountStart start, std::string callback, Transport transport,
                         Done<bridge::WebAccountOutcome> done) const;
  Delayed refresh_account(std::string source, std::string account, bool force, Transport transport,
                          Done<bridge::WebAccountOutcome> done) const;
  // Nothing once asked (the source's answer is not reported); `Unreachable` with the failure's text when
  // the call failed.
  Delayed unlink_account(std::string source, std::string account, Transport transport,
                         Done<std::optional<bridge::WebTrouble>> done) const;
  // The account kept for the source read and forgotten in its turn of the item's queue, then revoked at the
  // source when there was one; `done` as for `unlink_account`.
  Delayed forget_account(std::string source, std::shared_ptr<KeyringQueue> item, Transport transport,
                         Done<std::optional<bridge::WebTrouble>> done) const;

  // The chosen results added to the base at the path, opened patiently, with the images of the folder at
  // `images`; `added` (may be empty) is told the count as it grows, and the add ends early once `stop` is
  // set. A failure is the base's problem; any other failure is `Refused` with its text.
  Delayed add(std::vector<bridge::WebChosen> chosen, std::string path, core_services::WebAddTarget target,
              Transport transport, std::string images, CancelFlag stop, Done<AddCount> added,
              Done<std::expected<core_services::WebAddOutcome, bridge::BaseProblem>> done) const;
  // The bytes of a thumbnail of the add sheet, or nothing.
  Delayed thumbnail(std::string address, std::shared_ptr<core_services::WebTransportService> transport,
                    Done<std::optional<bridge::Bytes>> done) const;

 private:
  // Hands `call` off; what it throws becomes `fallback(text)`.
  template <class Call, class Fallback, class Result>
  Delayed launch(Call call, Fallback fallback, Done<Result> done) const;

  Scheduling scheduling_;
  Lifetime lifetime_;
};

}  // namespace quillex::app
