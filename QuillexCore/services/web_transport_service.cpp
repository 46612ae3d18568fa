#include "QuillexCore/services/web_transport_service.hpp"

#include <pthread.h>

#include <chrono>
#include <functional>
#include <system_error>

namespace quillex::core_services {

namespace {

// Starts the work on a new detached thread named "Quillex core" with a stack of 8 MiB, the room the core's
// deepest readers are given; false when no thread starts.
bool start_core_thread(std::function<void()> work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, std::size_t{8} << 20);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  pthread_t thread;
  const int failed = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        const std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(argument));
        pthread_setname_np(pthread_self(), "Quillex core");
        (*run)();
        return nullptr;
      },
      owned.get());
  pthread_attr_destroy(&attributes);
  if (failed != 0) return false;
  owned.release();
  return true;
}

// Runs the call on a thread of its own; what it throws, or a thread that cannot start, gives the fallback.
template <class Result, class Call>
std::future<Result> on_its_own_thread(Call call, Result fallback) {
  auto promise = std::make_shared<std::promise<Result>>();
  std::future<Result> future = promise->get_future();
  const bool started = start_core_thread([promise, call = std::make_shared<Call>(std::move(call)), fallback] {
    try {
      promise->set_value((*call)());
    } catch (...) {
      promise->set_value(fallback);
    }
  });
  if (!started) promise->set_value(std::move(fallback));
  return future;
}

// Runs the call on a thread of its own; what it throws, or a thread that cannot start, is thrown to the
// caller by the future.
template <class Result, class Call>
std::future<Result> on_its_own_thread_throwing(Call call) {
  auto task = std::make_shared<std::packaged_task<Result()>>(std::move(call));
  std::future<Result> future = task->get_future();
  if (!start_core_thread([task] { (*task)(); })) {
    std::promise<Result> failed;
    failed.set_exception(std::make_exception_ptr(
        std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))));
    return failed.get_future();
  }
  return future;
}

std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bridge::WebTrouble no_thread() { return bridge::WebTrouble{bridge::WebTrouble::Unreachable{"no thread"}}; }

}  // namespace

bridge::WebResponse WebTransportService::send(const bridge::WebRequest& request) {
  boundary::WebRequest own{request.method,
                           request.url,
                           {},
                           std::string(request.body.begin(), request.body.end()),
                           request.timeoutSeconds};
  for (const bridge::WebHeader& header : request.headers) own.headers.push_back({header.name, header.value});
  std::expected<boundary::WebResponse, boundary::WebUnreachable> answer = transport_->send(own);
  if (!answer)
    throw bridge::WebUnreachable(bridge::WebUnreachable::Unreachable{std::move(answer.error().message)});
  bridge::WebResponse out{answer->status, {}, bridge::Bytes(answer->body.begin(), answer->body.end())};
  for (boundary::WebHeader& header : answer->headers)
    out.headers.push_back({std::move(header.name), std::move(header.value)});
  return out;
}

std::optional<bridge::Bytes> WebTransportService::thumbnail(const std::string& address) {
  if (!address.starts_with("https://")) return std::nullopt;
  static const std::string user_agent = bridge::webUserAgent();
  std::expected<boundary::WebResponse, boundary::WebUnreachable> answer =
      transport_->send({"GET", address, {{"User-Agent", user_agent}}, {}, 15});
  if (!answer || answer->status != 200) return std::nullopt;
  return bridge::Bytes(answer->body.begin(), answer->body.end());
}

namespace web_catalog {

std::future<bridge::WebPage> search(bridge::WebSearch search,
                                    std::shared_ptr<bridge::WebTransport> transport) {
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

std::future<bridge::WebBadgePage> badges(bridge::WebSearch search, std::string kind,
                                         std::shared_ptr<bridge::WebTransport> transport) {
  return on_its_own_thread<bridge::WebBadgePage>(
      [search = std::move(search), kind = std::move(kind), transport = std::move(transport)] {
        return bridge::webBadges(search, kind, transport);
      },
      bridge::WebBadgePage{{}, false, no_thread()});
}

std::future<bridge::WebPhoneCodes> phone_codes(std::string auth,
                                               std::shared_ptr<bridge::WebTransport> transport) {
  return on_its_own_thread<bridge::WebPhoneCodes>(
      [auth = std::move(auth), transport = std::move(transport)] {
        return bridge::webPhoneCodes(auth, transport);
      },
      bridge::WebPhoneCodes{{}, no_thread()});
}

std::future<bridge::WebAccountBegun> begin_account(std::string source, std::string redirect,
                                                   std::shared_ptr<bridge::WebTransport> transport) {
  return on_its_own_thread<bridge::WebAccountBegun>(
      [source = std::move(source), redirect = std::move(redirect), transport = std::move(transport)] {
        return bridge::webAccountBegin(source, redirect, transport);
      },
      bridge::WebAccountBegun{std::nullopt, no_thread()});
}

std::future<bridge::WebAccountOutcome> finish_account(bridge::WebAccountStart start, std::string callback,
                                                      std::shared_ptr<bridge::WebTransport> transport) {
  return on_its_own_thread<bridge::WebAccountOutcome>(
      [start = std::move(start), callback = std::move(callback), transport = std::move(transport)] {
        return bridge::webAccountFinish(start, callback, seconds_now(), transport);
      },
      bridge::WebAccountOutcome{std::nullopt, false, no_thread()});
}

std::future<bridge::WebAccountOutcome> refresh_account(std::string source, std::string account, bool force,
                                                       std::shared_ptr<bridge::WebTransport> transport) {
  return on_its_own_thread<bridge::WebAccountOutcome>(
      [source = std::move(source), account = std::move(account), force, transport = std::move(transport)] {
        return bridge::webAccountRefresh(source, account, seconds_now(), force, transport);
      },
      bridge::WebAccountOutcome{std::nullopt, false, no_thread()});
}

std::future<void> unlink_account(std::string source, std::string account,
                                 std::shared_ptr<bridge::WebTransport> transport) {
  return on_its_own_thread_throwing<void>(
      [source = std::move(source), account = std::move(account), transport = std::move(transport)] {
        bridge::webAccountUnlink(source, account, transport);
      });
}

std::future<WebAddOutcome> add(std::vector<bridge::WebChosen> chosen, std::string path, WebAddTarget target,
                               std::shared_ptr<bridge::WebTransport> transport, std::string images,
                               std::shared_ptr<bridge::WebAddObserver> observer) {
  return on_its_own_thread_throwing<WebAddOutcome>(
      [chosen = std::move(chosen), path = std::move(path), target = std::move(target),
       transport = std::move(transport), images = std::move(images), observer = std::move(observer)] {
        CollectionStore store(path, true);
        const ImageFolder folder(images);
        return web_add(store, chosen, target, transport, folder, observer);
      });
}

std::future<std::optional<bridge::Bytes>> thumbnail(std::string address,
                                                    std::shared_ptr<WebTransportService> transport) {
  return on_its_own_thread<std::optional<bridge::Bytes>>(
      [address = std::move(address), transport = std::move(transport)] {
        return transport->thumbnail(address);
      },
      std::nullopt);
}

}  // namespace web_catalog

}  // namespace quillex::core_services
