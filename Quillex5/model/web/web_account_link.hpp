#pragma once

// The account of a source reached through the user's own account at the source (BDGest): linked through the
// system browser and a loopback listener, kept whole in the source's keychain item (web_keys.hpp), renewed
// before the searches that need it, and unlinked.
//
//   auto link = std::make_shared<WebAccountLink>(world);
//   link->run(source, [](std::optional<std::string> text) { show(text); });  // none: linked, or cancelled
//   link->cancel();                                                            // from the Cancel button
//
//   renewal->search(search, transport, [](bridge::WebPage page) { ... });     // renews first when due
//
// Main thread only; the core's calls (WebCalls) and the keyring's run on the background runner.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/web/web_calls.hpp"
#include "QuillexCore/platform/app_settings.hpp"

namespace quillex::app {

// The listener the browser comes back to, one per attempt: `start` gives the port it listens on (none when
// it could not), `answer` the target of the one request it accepted (none when it stopped first), at once
// when that is settled; `stop` may come at any time and more than once.
class AccountListener {
 public:
  virtual ~AccountListener() = default;
  virtual void start(std::function<void(std::optional<std::uint16_t>)> ready) = 0;
  virtual void answer(std::function<void(std::optional<std::string>)> answered) = 0;
  virtual void stop() = 0;
};
// Makes a listener whose accepted request is answered with `page(target)`; none when it cannot be made.
using AccountListen =
    std::function<std::unique_ptr<AccountListener>(std::function<std::string(const std::string&)> page)>;

// What a link attempt reaches around it.
struct WebAccountWorld {
  Scheduling scheduling;
  // A transport for the attempt's requests.
  std::function<WebCalls::Transport()> transport;
  AccountListen listen;
  // Opens the authorisation page in the user's browser; brings the application to the front.
  std::function<void(const std::string& address)> open_browser;
  std::function<void()> activate;
  std::string title;
  // How long the browser has to come back.
  Milliseconds wait = std::chrono::minutes(5);
};

// "web.accountFailed" with the source's name without a trouble, else the trouble's sentence.
std::string link_trouble_text(const std::optional<bridge::WebTrouble>& trouble,
                              const bridge::WebSource& source);
// After an attempt: the source is ticked when it linked the account and kept it.
void after_account_attempt(core_services::Preferences& defaults, bool linked, const std::string& source);
// Forgets the kept account in the background, in its turn among the item's writes, and has the source
// revoke it; reports nothing.
void unlink_web_account(const WebCalls& calls, const bridge::WebSource& source,
                        WebCalls::Transport transport);
// Whether an account is kept for the source, read in the background after the item's calls asked before;
// none when the keyring did not answer. `done` is not called once `owner` has gone.
void read_web_account(const Scheduling& scheduling, std::weak_ptr<const void> owner,
                      const std::string& source, std::function<void(std::optional<bool> kept)> done);
// Keeps the account text of the source (an empty text forgets it) in the background, in its turn among the
// item's writes; `done`, when given, gets whether the keyring took it.
void keep_web_account(const Scheduling& scheduling, const std::string& account, const std::string& source,
                      std::function<void(bool kept)> done);
// Whether the catalogue's source of that id is reached through an account.
bool web_source_needs_account(const std::string& source);

class WebAccountLink : public std::enable_shared_from_this<WebAccountLink> {
 public:
  explicit WebAccountLink(WebAccountWorld world) : world_(std::move(world)), calls_(world_.scheduling) {}
  WebAccountLink(const WebAccountLink&) = delete;
  WebAccountLink& operator=(const WebAccountLink&) = delete;

  // Links the account of the source; `done` gets the text to show, or none when the account was linked and
  // kept, or the attempt cancelled. Called once.
  void run(bridge::WebSource source, std::function<void(std::optional<std::string>)> done);
  // Ends the wait for the browser at once; a core call under way runs to its end and opens nothing.
  void cancel();
  bool cancelled() const { return cancelled_; }
  // Whether the attempt linked the account and the keyring kept it.
  bool linked() const { return linked_; }

 private:
  void listening(std::optional<std::uint16_t> port);
  void begun(const bridge::WebAccountBegun& begun);
  void came_back(const bridge::WebAccountStart& start, std::optional<std::string> target);
  void finished(const bridge::WebAccountOutcome& outcome);
  void end(std::optional<std::string> text);

  WebAccountWorld world_;
  WebCalls calls_;
  bridge::WebSource source_;
  WebCalls::Transport transport_;
  std::function<void(std::optional<std::string>)> done_;
  std::unique_ptr<AccountListener> callback_;
  Delayed timeout_;
  bool cancelled_ = false;
  bool linked_ = false;
};

// The renewals of kept accounts: at most one per source at a time, which every search of that source that
// comes meanwhile joins. A renewal gives the account text to search with, or none when nothing is kept or
// the source refused the account (then forgotten).
class WebRenewal : public std::enable_shared_from_this<WebRenewal> {
 public:
  explicit WebRenewal(Scheduling scheduling) : scheduling_(scheduling), calls_(std::move(scheduling)) {}

  void renew(const std::string& source, bool force, WebCalls::Transport transport,
             std::function<void(std::optional<std::string>)> done);
  // A search of the source, with its account renewed first when it is reached through one, and renewed by
  // force and tried once more when the source refused it. The handle stops the chain.
  Delayed search(bridge::WebSearch search, WebCalls::Transport transport,
                 std::function<void(bridge::WebPage)> done);
  Delayed badges(bridge::WebSearch search, std::string kind, WebCalls::Transport transport,
                 std::function<void(bridge::WebBadgePage)> done);

 private:
  template <class Page, class Ask>
  Delayed with_account(bridge::WebSearch search, WebCalls::Transport transport, Ask ask,
                       std::function<void(Page)> done);
  void renewed(const std::string& source, const std::optional<std::string>& kept,
               const bridge::WebAccountOutcome& outcome);

  Scheduling scheduling_;
  WebCalls calls_;
  std::map<std::string, std::vector<std::function<void(std::optional<std::string>)>>> running_;
};

}  // namespace quillex::app
