#pragma once

// The values the parts of one add-from-the-web sheet hold and hand to its views: a source's results, a
// code waiting in the basket, a result's completion by a second source, an open choice of badges, a line of
// the basket, the orders of the results, and what the sheet reaches of the world around the window.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/web/web_calls.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/platform/keychain.hpp"

namespace quillex::app {

class AppModel;
class WebPhoneRelay;
class WebRenewal;

// The results of one source for the text searched.
struct WebResults {
  bridge::WebSource source;
  std::vector<bridge::WebHit> hits;
  bool more = false;
  std::uint32_t page = 0;
  bool loading = false;
  std::optional<bridge::WebTrouble> trouble;
};

struct WebBadgeResults {
  bridge::WebSource source;
  std::vector<bridge::WebBadge> badges;
  bool more = false;
  std::uint32_t page = 0;
  bool loading = false;
  std::optional<bridge::WebTrouble> trouble;
};

// Whether a source's trouble calls for linking its account again: a source of an account whose key is
// missing or refused.
bool web_relinks(const bridge::WebSource& source, const std::optional<bridge::WebTrouble>& trouble);

// A code read by a scanner, sent by the phone or typed, waiting in the basket.
struct WebScan {
  enum class Step { Searched, Waiting, Searching, Trouble };
  std::string id;
  std::string text;
  std::optional<bridge::WebCode> code;
  bool from_phone = false;
  std::int64_t order = 0;
  Step step = Step::Waiting;
  // With `Searched`: the key of the single usable result the search settled on.
  std::optional<std::string> one;
  std::vector<WebResults> results;

  // The hits of every source, source after source.
  std::vector<bridge::WebHit> hits() const;
};

// The completion of one result by a second source.
struct WebFill {
  enum class Step { None, Asking, Done, Removed, Doubt, Failed };
  std::string by;
  bridge::WebHit original;
  Step step = Step::Asking;
  // With `Done` and `Removed`: the completed result; with `Doubt`, `others` holds the candidates.
  std::optional<bridge::WebHit> completed;
  std::vector<bridge::WebHit> others;
  std::optional<bridge::WebTrouble> trouble;
  std::optional<bridge::WebHit> film;
};

// An open choice among the badges found for a name.
struct WebBadgeChoice {
  std::string id;
  std::string kind;
  std::string text;
  bool from_field = false;
  std::vector<WebBadgeResults> results;

  std::vector<bridge::WebBadge> all_badges() const;
};

// One line of the basket: a chosen result (with the scan it came from, if any), or a scanned code that has
// not become one.
struct WebBasketLine {
  std::optional<bridge::WebHit> item;
  std::optional<WebScan> scan;
  // "item/" and the result's key, or "code/" and the scan's id.
  std::string id() const;
};

struct WebScanOutcome {
  enum class Kind { Chosen, One, Known, NotACode, Waiting, Searching, Trouble, Nothing, Several };
  Kind kind;
  std::optional<bridge::WebHit> hit;
};

// A search in flight: the handle its answers are checked against, and the requests it sent. A newer search
// renews it: the older answers are dropped and the older requests not started yet are never made.
class WebAsking {
 public:
  Delayed renew() {
    cancel();
    task_ = new_task();
    return task_;
  }
  void cancel() {
    task_.cancel();
    for (Delayed& ask : asks_) ask.cancel();
    asks_.clear();
  }
  const Delayed& task() const { return task_; }
  void sent(Delayed ask) { asks_.push_back(std::move(ask)); }

 private:
  Delayed task_;
  std::vector<Delayed> asks_;
};

enum class WebSort { Image, Newest, Oldest, Source };
std::optional<WebSort> web_sort_named(const std::string& text);
std::string web_sort_name(WebSort sort);
// The orders the results pane offers, in the order of its menu.
inline constexpr WebSort web_sorts[] = {WebSort::Image, WebSort::Newest, WebSort::Oldest, WebSort::Source};

// "source/id" of a result; "source/kind/id" of a badge.
std::string web_hit_key(const bridge::WebHit& hit);
std::string web_badge_key(const bridge::WebBadge& badge);

// What the state reads of the world around the window: the user defaults, the user's keys of the sources
// (none when the source has none; read on the background runner, since a keyring may wait its limit), the
// interface language, and the transport every request travels on.
struct WebAddServices {
  std::shared_ptr<core_services::Preferences> defaults;
  std::function<std::expected<std::optional<std::string>, core_services::Keychain::NoAnswer>(
      const std::string& source)>
      key;
  std::string language = "fr";
  std::shared_ptr<core_services::WebTransportService> transport;
  // The renewals of linked accounts that searches of such sources go through; none: searched as they are.
  std::shared_ptr<WebRenewal> renewal;
  // The phone used as a scanner, which the sheet attaches to; none: no phone.
  std::shared_ptr<WebPhoneRelay> relay;
};

// What every part of one sheet reaches: its window, the services, and the calls that run on the window's
// background runner (none answers once the sheet has gone).
struct WebAddWorld {
  std::shared_ptr<AppModel> model;
  WebAddServices services;
  WebCalls calls;
};

}  // namespace quillex::app
