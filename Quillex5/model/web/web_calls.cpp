/*
 * Carries calls to the core's web functions: the static ones return directly, the others run in
 * the background and answer through done. launch is the common path, turning a call, a fallback
 * and done into one hand-off whose failures arrive as ordinary results. forget_account and add
 * call hand_off themselves, the first to take its turn in a keyring queue before it revokes the
 * account, the second to report counts while it runs. The task returned to the caller and the
 * guard of lifetime_ go with each hand-off, and they decide whether an answer is still delivered.
 */
#include "Quillex5/model/web/web_calls.hpp"

#include <exception>
#include <utility>

#include "Quillex5/model/web/web_keys.hpp"

namespace quillex::app {

using core_services::WebAddOutcome;

namespace {

bridge::WebTrouble web_unreachable(std::string text) {
  return bridge::WebTrouble{bridge::WebTrouble::Unreachable{std::move(text)}};
}

bridge::WebComplement web_complement_failed(std::string text) {
  return bridge::WebComplement{bridge::WebComplement::Failed{web_unreachable(std::move(text))}};
}

bridge::WebAccountOutcome web_no_account(std::string text) {
  return bridge::WebAccountOutcome{std::nullopt, false, web_unreachable(std::move(text))};
}

// `call` given what the hand-off gives it, its failure made `fallback(text)`.
template <class Result, class Call, class Fallback>
auto falling_back(Call call, Fallback fallback) {
  // The parameter pack lets one wrapper serve both shapes of call: launch's calls take nothing,
  // while the one in add takes its progress. The stated return type makes the call and the
  // fallback convert to the same Result. The second catch covers thrown values that carry no text,
  // so those do not escape to the runner either.
  return [call = std::move(call), fallback = std::move(fallback)](const auto&... given) -> Result {
    try {
      return call(given...);
    } catch (const std::exception& error) {
      return fallback(error.what());
    } catch (...) {
      return fallback("an unknown failure");
    }
  };
}

// The core's observer of an add: its counts go through the add's progress, its stop is the add's flag.
class AddWatch final : public bridge::WebAddObserver {
 public:
  AddWatch(Progress<WebCalls::AddCount> added, CancelFlag stop)
      : added_(std::move(added)), stop_(std::move(stop)) {}
  void progress(std::uint32_t done, std::uint32_t total) override { added_({done, total}); }
  // Stopping is cooperative: setting the flag interrupts nothing by itself, and the add ends when
  // the core next asks here. The flag is dereferenced unchecked, so add must be given one that
  // exists.
  bool cancelled() override { return *stop_; }

 private:
  Progress<WebCalls::AddCount> added_;
  CancelFlag stop_;
};

}  // namespace

// Result is deduced from done, which must therefore already be a std::function and not a bare
// lambda. The call may return anything that converts to Result. Being defined in this source file,
// the template can be used only here.
template <class Call, class Fallback, class Result>
Delayed WebCalls::launch(Call call, Fallback fallback, Done<Result> done) const {
  Delayed task = new_task();
  hand_off(scheduling_, lifetime_.guard(), task, falling_back<Result>(std::move(call), std::move(fallback)),
           std::move(done));
  return task;
}

std::vector<bridge::WebSource> WebCalls::sources(const std::optional<std::string>& category,
                                                 const std::string& language) {
  return bridge::webSources(category, language);
}

std::vector<bridge::WebSource> WebCalls::sources(const std::optional<std::string>& category,
                                                 const std::string& language,
                                                 const std::vector<std::string>& order,
                                                 const std::vector<bridge::WebSourceChoice>& choices) {
  return bridge::webSourcesArranged(category, language, order, choices);
}

std::optional<bridge::WebCode> WebCalls::code(const std::string& text) { return bridge::webCode(text); }

std::optional<std::string> WebCalls::completer(const bridge::WebComplementAsk& ask) {
  return bridge::webComplementBy(ask);
}

Delayed WebCalls::search(bridge::WebSearch search, Transport transport, Done<bridge::WebPage> done) const {
  // The arguments are moved into the closure because the call runs after this method has returned,
  // when references to its parameters would dangle. The other waiting calls do the same.
  return launch([search = std::move(search),
                 transport = std::move(transport)] { return bridge::webSearch(search, transport); },
                [](std::string text) {
                  return bridge::WebPage{{}, false, web_unreachable(std::move(text))};
                },
                std::move(done));
}

Delayed WebCalls::complement(bridge::WebComplementAsk ask, Transport transport,
                             Done<bridge::WebComplement> done) const {
  return launch([ask = std::move(ask),
                 transport = std::move(transport)] { return bridge::webComplement(ask, transport); },
                web_complement_failed, std::move(done));
}

Delayed WebCalls::complement(bridge::WebComplementAsk ask, bridge::WebHit choosing, Transport transport,
                             Done<bridge::WebComplement> done) const {
  // Differs from the overload above only in passing on the chosen hit. Both share one fallback, so
  // a caller meets the same kind of failure from either.
  return launch(
      [ask = std::move(ask), choosing = std::move(choosing), transport = std::move(transport)] {
        return bridge::webComplementChoose(ask, choosing, transport);
      },
      web_complement_failed, std::move(done));
}

Delayed WebCalls::badges(bridge::WebSearch search, std::string kind, Transport transport,
                         Done<bridge::WebBadgePage> done) const {
  return launch([search = std::move(search), kind = std::move(kind),
                 transport = std::move(transport)] { return bridge::webBadges(search, kind, transport); },
                [](std::string text) {
                  return bridge::WebBadgePage{{}, false, web_unreachable(std::move(text))};
                },
                std::move(done));
}

Delayed WebCalls::phone_codes(std::string site, std::string auth, Transport transport,
                              Done<bridge::WebPhoneCodes> done) const {
  return launch([site = std::move(site), auth = std::move(auth),
                 transport = std::move(transport)] { return bridge::webPhoneCodes(site, auth, transport); },
                [](std::string text) {
                  return bridge::WebPhoneCodes{{}, web_unreachable(std::move(text))};
                },
                std::move(done));
}

Delayed WebCalls::begin_account(std::string source, std::string redirect, Transport transport,
                                Done<bridge::WebAccountBegun> done) const {
  return launch(
      [source = std::move(source), redirect = std::move(redirect), transport = std::move(transport)] {
        return bridge::webAccountBegin(source, redirect, transport);
      },
      [](std::string text) {
        return bridge::WebAccountBegun{std::nullopt, web_unreachable(std::move(text))};
      },
      std::move(done));
}

Delayed WebCalls::finish_account(bridge::WebAccountStart start, std::string callback, Transport transport,
                                 Done<bridge::WebAccountOutcome> done) const {
  return launch(
      [start = std::move(start), callback = std::move(callback), now = scheduling_.clock->now() / 1000,
       transport = std::move(transport)] {
        return bridge::webAccountFinish(start, callback, now, transport);
      },
      web_no_account, std::move(done));
}

Delayed WebCalls::refresh_account(std::string source, std::string account, bool force, Transport transport,
                                  Done<bridge::WebAccountOutcome> done) const {
  return launch(
      [source = std::move(source), account = std::move(account), now = scheduling_.clock->now() / 1000, force,
       transport = std::move(transport)] {
        return bridge::webAccountRefresh(source, account, now, force, transport);
      },
      web_no_account, std::move(done));
}

Delayed WebCalls::unlink_account(std::string source, std::string account, Transport transport,
                                 Done<std::optional<bridge::WebTrouble>> done) const {
  // The return type is spelled out because returning std::nullopt alone would deduce
  // std::nullopt_t. Here an empty optional means that the call went through, and a value is the
  // trouble that stopped it.
  return launch(
      [source = std::move(source), account = std::move(account),
       transport = std::move(transport)]() -> std::optional<bridge::WebTrouble> {
        bridge::webAccountUnlink(source, account, transport);
        return std::nullopt;
      },
      [](std::string text) { return std::optional(web_unreachable(std::move(text))); }, std::move(done));
}

Delayed WebCalls::forget_account(std::string source, std::shared_ptr<KeyringQueue> item, Transport transport,
                                 Done<std::optional<bridge::WebTrouble>> done) const {
  Delayed task = new_task();
  // Two steps: the background one, in its turn of the item's queue, reads the stored account and
  // overwrites it, and the second one revokes what was read. The stored copy is therefore replaced
  // before the source is contacted, and a failed revoke does not bring it back. source is copied,
  // not moved, because both closures need it.
  hand_off(
      in_order(scheduling_, std::move(item)), lifetime_.guard(), task,
      [source] {
        std::optional<std::string> kept = read_web_key(source);
        if (kept) save_web_key("", source);
        return kept;
      },
      [this, source, transport = std::move(transport),
       done = std::move(done)](std::optional<std::string> kept) {
        // With nothing stored there is nothing to revoke, so done is answered without a network
        // call.
        if (!kept) return done(std::nullopt);
        unlink_account(source, *kept, transport, done);
      });
  return task;
}

Delayed WebCalls::add(std::vector<bridge::WebChosen> chosen, std::string path,
                      core_services::WebAddTarget target, Transport transport, std::string images,
                      CancelFlag stop, Done<AddCount> added,
                      Done<std::expected<WebAddOutcome, bridge::BaseProblem>> done) const {
  using Added = std::expected<WebAddOutcome, bridge::BaseProblem>;
  Delayed task = new_task();
  // AddCount is named so that the hand-off gives the call a progress to report through; its counts
  // reach the added callback and the final result goes to done.
  hand_off<AddCount>(
      scheduling_, lifetime_.guard(), task,
      falling_back<Added>(
          [chosen = std::move(chosen), path = std::move(path), target = std::move(target),
           transport = std::move(transport), images = std::move(images),
           stop = std::move(stop)](const Progress<AddCount>& progress) -> Added {
            // A BaseProblem has to be caught inside the wrapper: if it reached falling_back, its
            // own case would be lost and the caller would see Refused. The store and the image
            // folder are opened inside the call, so they live only as long as this add.
            try {
              core_services::CollectionStore store(path, true);
              const core_services::ImageFolder folder(images);
              return core_services::web_add(store, chosen, target, transport, folder,
                                            std::make_shared<AddWatch>(progress, stop));
            } catch (const bridge::BaseProblem& problem) {
              return std::unexpected(problem);
            }
          },
          [](std::string text) {
            return Added(std::unexpect,
                         bridge::BaseProblem(bridge::BaseProblem::Case::Refused, std::move(text)));
          }),
      [added = std::move(added)](AddCount count) {
        // Calling an empty std::function throws, and callers may leave added out.
        if (added) added(count);
      },
      std::move(done));
  return task;
}

Delayed WebCalls::thumbnail(std::string address,
                            std::shared_ptr<core_services::WebTransportService> transport,
                            Done<std::optional<bridge::Bytes>> done) const {
  // The failure's text is dropped here, so a caller cannot tell a failed load from an address that
  // gave no image.
  return launch([address = std::move(address),
                 transport = std::move(transport)] { return transport->thumbnail(address); },
                [](std::string) { return std::optional<bridge::Bytes>(); }, std::move(done));
}

}  // namespace quillex::app
