/*
 * Links an account by a chain of callbacks and renews kept accounts around searches. A link goes
 * from `run` through `listening`, `begun`, `came_back` and `finished`, and each step either starts
 * the next or calls `end`, which stops the listener and reports. A renewal reads the kept account,
 * refreshes it, stores what changed and answers everyone waiting. Reads and writes of one source's
 * account share that source's queue, so a read sees the writes asked before it.
 */
#include "Quillex5/model/web/web_account_link.hpp"

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/web/account_callback_request.hpp"
#include "Quillex5/model/web/web_key_field.hpp"
#include "Quillex5/model/web/web_keys.hpp"
#include "Quillex5/model/web/web_labels.hpp"
#include "Quillex5/model/web/web_sources.hpp"

namespace quillex::app {

namespace {

std::string account_named(std::string_view key, const bridge::WebSource& source) {
  return phrases::filled(key, {{"source", source.name}});
}

bool account_refused(const std::optional<bridge::WebTrouble>& trouble) {
  return trouble && std::holds_alternative<bridge::WebTrouble::KeyRefused>(trouble->value);
}

}  // namespace

std::string link_trouble_text(const std::optional<bridge::WebTrouble>& trouble,
                              const bridge::WebSource& source) {
  return trouble ? web_trouble_text(*trouble, source) : account_named("web.accountFailed", source);
}

void after_account_attempt(core_services::Preferences& defaults, bool linked, const std::string& source) {
  // A failed or cancelled attempt leaves the user's earlier choice as it was.
  if (linked) save_web_source_choice(defaults, source, true);
}

void unlink_web_account(const WebCalls& calls, const bridge::WebSource& source,
                        WebCalls::Transport transport) {
  // Going through the source's queue puts the forgetting behind a save asked earlier, which could
  // otherwise land later and bring the account back.
  calls.forget_account(source.id, web_key_queue(source.id), std::move(transport),
                       [](std::optional<bridge::WebTrouble>) {});
}

void read_web_account(const Scheduling& scheduling, std::weak_ptr<const void> owner,
                      const std::string& source, std::function<void(std::optional<bool> kept)> done) {
  hand_off(
      in_order(scheduling, web_key_queue(source)), std::move(owner), new_task(),
      [source] { return look_up_web_key(source); },
      [done = std::move(done)](
          const std::expected<std::optional<std::string>, core_services::Keychain::NoAnswer>& answer) {
        // Two levels of absence are told apart: no answer from the keyring gives none, an answer
        // without an account gives false.
        done(answer ? std::optional(answer->has_value()) : std::nullopt);
      });
}

void keep_web_account(const Scheduling& scheduling, const std::string& account, const std::string& source,
                      std::function<void(bool kept)> done) {
  // The owner is the answer itself: the write's answer always lands, for whoever still waits for it.
  auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
  hand_off(
      in_order(scheduling, web_key_queue(source)), answer, new_task(),
      [account, source] { return save_web_key(account, source); },
      [answer](bool kept) {
        // `done` may be empty, as it is when a renewal stores its result.
        if (*answer) (*answer)(kept);
      });
}

// An id the catalogue does not know counts as needing no account, so its search goes out without a
// renewal.
bool web_source_needs_account(const std::string& source) {
  for (const bridge::WebSource& known : WebCalls::sources(std::nullopt, phrases::locale().language)) {
    if (known.id == source) return known.account;
  }
  return false;
}

void WebAccountLink::run(bridge::WebSource source, std::function<void(std::optional<std::string>)> done) {
  source_ = std::move(source);
  done_ = std::move(done);
  transport_ = world_.transport();
  const std::string back = account_callback_page(world_.title, account_named("web.accountBack", source_));
  const std::string denied = account_callback_page(world_.title, phrases::text("web.accountBackDenied"));
  // The page function holds finished texts and no link, so it can answer the browser whatever
  // became of the attempt. It looks just for "code=" to choose the wording; the real outcome comes
  // later, from `finish_account`.
  callback_ = world_.listen([back, denied](const std::string& target) {
    return target.find("code=") != std::string::npos ? back : denied;
  });
  if (!callback_) {
    done_(account_named("web.accountFailed", source_));
    return;
  }
  // The callbacks hold the link weakly, so whoever started the attempt must keep its shared
  // pointer: once that is gone, the remaining steps do nothing and `done` is not called.
  const std::weak_ptr<WebAccountLink> weak = weak_from_this();
  callback_->start([weak](std::optional<std::uint16_t> port) {
    if (const auto link = weak.lock()) link->listening(port);
  });
}

void WebAccountLink::cancel() {
  // The flag is set before the stop, because the stop may bring the listener's answer and the
  // steps read the flag to report no text instead of a failure.
  cancelled_ = true;
  if (callback_) callback_->stop();
}

void WebAccountLink::listening(std::optional<std::uint16_t> port) {
  if (!port || cancelled_) {
    end(cancelled_ ? std::nullopt : std::optional(account_named("web.accountFailed", source_)));
    return;
  }
  const std::string redirect = "http://127.0.0.1:" + std::to_string(*port) + "/callback";
  const std::weak_ptr<WebAccountLink> weak = weak_from_this();
  calls_.begin_account(source_.id, redirect, transport_, [weak](bridge::WebAccountBegun begun) {
    if (const auto link = weak.lock()) link->begun(begun);
  });
}

void WebAccountLink::begun(const bridge::WebAccountBegun& begun) {
  // The address is checked before it reaches the browser. If it is turned down and no trouble came
  // with it, `link_trouble_text` falls back to the general failure.
  if (cancelled_ || !begun.start || !web_link_address(begun.start->authorizeUrl)) {
    end(cancelled_ ? std::nullopt : std::optional(link_trouble_text(begun.trouble, source_)));
    return;
  }
  world_.open_browser(begun.start->authorizeUrl);
  const std::weak_ptr<WebAccountLink> weak = weak_from_this();
  // Running out of time stops the listener rather than ending the attempt here: the listener then
  // answers with no target, and `came_back` handles timeout and cancel alike.
  timeout_ = world_.scheduling.main->after(world_.wait, [weak] {
    if (const auto link = weak.lock(); link && link->callback_) link->callback_->stop();
  });
  // `start` is copied into the callback, since `begun` is a reference that need not outlive this
  // call while the browser may take minutes.
  callback_->answer([weak, start = *begun.start](std::optional<std::string> target) {
    if (const auto link = weak.lock()) link->came_back(start, std::move(target));
  });
}

void WebAccountLink::came_back(const bridge::WebAccountStart& start, std::optional<std::string> target) {
  timeout_.cancel();
  if (world_.activate) world_.activate();
  if (!target) {
    end(cancelled_ ? std::nullopt : std::optional(phrases::text("web.accountTimeout")));
    return;
  }
  const std::weak_ptr<WebAccountLink> weak = weak_from_this();
  calls_.finish_account(start, *target, transport_, [weak](bridge::WebAccountOutcome outcome) {
    if (const auto link = weak.lock()) link->finished(outcome);
  });
}

void WebAccountLink::finished(const bridge::WebAccountOutcome& outcome) {
  // A refusal by the user has its own sentence, so it is tested before the troubles.
  if (outcome.denied) return end(account_named("web.accountDenied", source_));
  if (outcome.account) {
    // The keyring may wait its limit: the account is kept in the background, and the attempt ends then.
    const std::weak_ptr<WebAccountLink> weak = weak_from_this();
    return keep_web_account(world_.scheduling, *outcome.account, source_.id, [weak](bool kept) {
      const auto link = weak.lock();
      if (!link) return;
      // Set before `end`, so that `done` can already ask `linked()`.
      link->linked_ = kept;
      link->end(kept ? std::nullopt : std::optional(phrases::text("web.keySaveFailed")));
    });
  }
  end(link_trouble_text(outcome.trouble, source_));
}

void WebAccountLink::end(std::optional<std::string> text) {
  if (callback_) {
    callback_->stop();
    callback_.reset();
  }
  // `done_` is emptied before the call, so a later `end` finds nothing to report.
  if (auto done = std::exchange(done_, nullptr)) done(std::move(text));
}

void WebRenewal::renew(const std::string& source, bool force, WebCalls::Transport transport,
                       std::function<void(std::optional<std::string>)> done) {
  // The first caller starts the renewal and later ones just join the list: three searches at once
  // make one keyring read and at most one refresh. The first caller's `force` and transport serve
  // them all.
  auto& waiting = running_[source];
  waiting.push_back(std::move(done));
  if (waiting.size() > 1) return;
  // The keyring may wait its limit: the kept account is read in the background.
  const std::weak_ptr<WebRenewal> weak = weak_from_this();
  hand_off(
      in_order(scheduling_, web_key_queue(source)), weak, new_task(),
      [source] { return read_web_key(source); },
      [weak, source, force, transport = std::move(transport)](std::optional<std::string> kept) {
        const auto renewal = weak.lock();
        // With nothing kept there is nothing to refresh, and the waiting callers get none.
        if (!kept) return renewal->renewed(source, kept, {});
        renewal->calls_.refresh_account(source, *kept, force, transport,
                                        [weak, source, kept](bridge::WebAccountOutcome outcome) {
                                          if (const auto again = weak.lock())
                                            again->renewed(source, kept, outcome);
                                        });
      });
}

void WebRenewal::renewed(const std::string& source, const std::optional<std::string>& kept,
                         const bridge::WebAccountOutcome& outcome) {
  // The kept text stays the answer when the refresh fails for another reason than a refusal, so a
  // passing trouble does not lose the account.
  std::optional<std::string> account = kept;
  if (outcome.account) {
    // The keyring is written only when the text has changed.
    if (outcome.account != kept) keep_web_account(scheduling_, *outcome.account, source, {});
    account = outcome.account;
  } else if (kept && account_refused(outcome.trouble)) {
    // An empty text makes the keyring forget the refused account, and the callers get none.
    keep_web_account(scheduling_, "", source, {});
    account.reset();
  }
  // The list is taken out and its entry erased before the calls: a `done` that asks for another
  // renewal then starts a new one instead of joining a list already being answered.
  auto waiting = std::move(running_[source]);
  running_.erase(source);
  for (const auto& done : waiting) done(account);
}

template <class Page, class Ask>
Delayed WebRenewal::with_account(bridge::WebSearch search, WebCalls::Transport transport, Ask ask,
                                 std::function<void(Page)> done) {
  if (!web_source_needs_account(search.source)) return ask(search, transport, std::move(done));
  // This handle stands for the whole chain. Each step checks it before going on, so cancelling
  // drops the results still to come.
  Delayed task = new_task();
  const std::weak_ptr<WebRenewal> weak = weak_from_this();
  renew(search.source, false, transport, [=](std::optional<std::string> account) mutable {
    const auto renewal = weak.lock();
    if (!renewal || task.is_cancelled()) return;
    search.key = account;
    ask(search, transport, [=](Page first) mutable {
      const auto again = weak.lock();
      if (!again || task.is_cancelled()) return;
      // Only a refused account leads to a second try; a page with another trouble, or none, is
      // handed on as it is.
      if (!account_refused(first.trouble)) return done(first);
      again->renew(search.source, true, transport, [=](std::optional<std::string> forced) mutable {
        const auto last = weak.lock();
        if (!last || task.is_cancelled()) return;
        // If the forced renewal gives no account, the caller gets the first page with its refusal.
        if (!forced) return done(first);
        search.key = forced;
        // The second page is final even when refused again, which limits a search to two asks.
        ask(search, transport, [=](Page second) {
          if (!task.is_cancelled()) done(second);
        });
      });
    });
  });
  return task;
}

Delayed WebRenewal::search(bridge::WebSearch search, WebCalls::Transport transport,
                           std::function<void(bridge::WebPage)> done) {
  // The bare `this` holds because `with_account` calls the ask at once or while it has the renewal
  // locked.
  return with_account<bridge::WebPage>(
      std::move(search), std::move(transport),
      [this](bridge::WebSearch asked, WebCalls::Transport carrier,
             std::function<void(bridge::WebPage)> then) {
        return calls_.search(std::move(asked), std::move(carrier), std::move(then));
      },
      std::move(done));
}

Delayed WebRenewal::badges(bridge::WebSearch search, std::string kind, WebCalls::Transport transport,
                           std::function<void(bridge::WebBadgePage)> done) {
  // `kind` travels inside the ask, so the shared chain need not know of it and a second try uses
  // the same one.
  return with_account<bridge::WebBadgePage>(
      std::move(search), std::move(transport),
      [this, kind](bridge::WebSearch asked, WebCalls::Transport carrier,
                   std::function<void(bridge::WebBadgePage)> then) {
        return calls_.badges(std::move(asked), kind, std::move(carrier), std::move(then));
      },
      std::move(done));
}

}  // namespace quillex::app
