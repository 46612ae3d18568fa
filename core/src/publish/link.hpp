#pragma once

// What every link to a destination shares: the destination (`Place`), why an operation failed (`Failure`)
// and the problem it becomes, the publication's `Signals` (cancellation and bytes sent), the exchange
// wrapper `step` that bounds every exchange with a server in time and races it against cancellation, and
// the names beside a file.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "publish/records.hpp"
#include "site/settings.hpp"

namespace quillex::publish::link {

using site::settings::SiteAuthentication;
using site::settings::SiteTransfer;

// One destination: a folder of this device, or a server.
struct Place {
  struct Folder {
    std::string path;
    bool operator==(const Folder&) const = default;
  };
  struct Server {
    std::string host;
    std::string user;
    // The site's folder on the server; empty for the one it opens on.
    std::string folder;
    // Fingerprints of the certificates the user trusted for this host and port.
    std::vector<std::string> certificates;
    std::optional<std::string> secret;
    std::optional<std::string> key_file;
    // The host key remembered for this host and port.
    std::optional<std::string> host_key;
    std::uint16_t port = 0;
    SiteAuthentication authentication = SiteAuthentication::Password;
    SiteTransfer transfer = SiteTransfer::Ftps;
    bool operator==(const Server&) const = default;
  };
  std::variant<Folder, Server> value;

  // The destination's identity: "folder:<path>", or "<Transfer>://<user>@<host>:<port>/<folder>",
  // nothing escaped.
  std::string key() const;
};

// Why one link operation failed.
struct Failure {
  // Worth another try on a new connection: no text when no answer came in time, else how the exchange
  // broke.
  struct Transient {
    std::optional<std::string> message;
  };
  // The server turned one more connection away.
  struct Busy {
    std::string message;
  };
  struct Problem {
    PublishProblem problem;
  };
  struct Certificate {
    CertificateQuestion question;
  };
  struct HostKey {
    HostKeyQuestion question;
  };
  std::variant<Transient, Busy, Problem, Certificate, HostKey> value;

  static Failure timed_out() { return {Transient{}}; }
  static Failure lost(std::string message) { return {Transient{std::move(message)}}; }
  static Failure of(PublishProblem problem) { return {Problem{std::move(problem)}}; }
  static Failure cancelled() { return of({PublishProblem::Cancelled{}}); }

  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(value);
  }
  // Whether it is a final problem of that kind.
  template <class Kind>
  bool is_problem() const {
    const Problem* final = std::get_if<Problem>(&value);
    return final && final->problem.is<Kind>();
  }
  // The problem a publication that ends on this failure reports.
  PublishProblem problem() &&;
};

template <class T>
using Result = std::expected<T, Failure>;

// Shared by every link and task of one publication or trial: the cancellation flag, set once and never
// cleared, with the wake-up of whoever waits on it, and the bytes the links wrote in the current step.
class Signals {
 public:
  std::atomic<std::uint64_t> bytes{0};

  void cancel();
  bool is_cancelled() const { return cancelled_.load(); }
  // Waits until the deadline or a cancellation, whichever comes first; true when cancelled.
  bool wait_until(std::chrono::steady_clock::time_point deadline);
  // Waits until `ready` holds (tested under the signals' lock), the deadline passes or a cancellation
  // comes; `settle` changes what `ready` tests, under the same lock, and wakes the waiters.
  template <class Ready>
  void wait_until(std::chrono::steady_clock::time_point deadline, Ready ready) {
    std::unique_lock lock(mutex_);
    woken_.wait_until(lock, deadline, [&] { return cancelled_.load() || ready(); });
  }
  template <class Change>
  void settle(Change change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    woken_.notify_all();
  }

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::condition_variable woken_;
};

// The folders known to exist at the destination, shared by every link of a publication.
class MadeFolders {
 public:
  bool has(const std::string& folder) const;
  void add(std::string folder);

 private:
  mutable std::mutex mutex_;
  std::set<std::string> folders_;
};

using Clock = std::chrono::steady_clock;
inline constexpr std::chrono::seconds connection_limit{15};
inline constexpr std::chrono::seconds step_limit{60};
inline constexpr std::chrono::seconds close_limit{2};

// Frees what OpenSSL keeps for the calling thread (its error queue). A step's thread is detached: left to
// its exit, that state could still be held when the process ends, after the step's caller has gone on.
void release_thread_state();

// One exchange with a server, bounded by `limit` and raced against cancellation: the operation's own
// result, `Cancelled` once the publication is cancelled, or the out-of-time failure. The operation runs
// on a thread of its own and is abandoned where it stands when it loses, so it must own (by shared
// pointer) everything it touches.
template <class T>
Result<T> step(const std::shared_ptr<Signals>& signals, Clock::duration limit,
               std::function<Result<T>()> operation) {
  struct Outcome {
    std::optional<Result<T>> result;
  };
  const Clock::time_point deadline = Clock::now() + limit;
  auto outcome = std::make_shared<Outcome>();
  std::thread([signals, outcome, operation = std::move(operation)]() mutable {
    Result<T> result = operation();
    operation = nullptr;  // what it holds goes on this thread, before the thread's state is freed
    release_thread_state();
    signals->settle([&] { outcome->result.emplace(std::move(result)); });
  }).detach();
  std::optional<Result<T>> ended;
  signals->wait_until(deadline, [&] {
    if (outcome->result) ended = std::move(outcome->result);
    return ended.has_value();
  });
  if (ended) return std::move(*ended);
  if (signals->is_cancelled()) return std::unexpected(Failure::cancelled());
  return std::unexpected(Failure::timed_out());
}

// Sends the bytes of one file in pieces of 64 KiB, each through `send` (its own step), then `finish`: each
// piece taken counts in the signals' bytes, and all of them are taken back when a piece or the finish fails.
inline constexpr std::size_t piece_size = 65536;
template <class Send, class Finish>
Result<void> send_in_pieces(Signals& signals, std::string_view bytes, Send send, Finish finish) {
  std::uint64_t tally = 0;
  Result<void> sent;
  for (std::size_t offset = 0; sent && offset < bytes.size(); offset += piece_size) {
    const std::string_view piece = bytes.substr(offset, piece_size);
    sent = send(offset, piece);
    if (sent) {
      signals.bytes.fetch_add(piece.size());
      tally += piece.size();
    }
  }
  if (sent) sent = finish();
  if (!sent) signals.bytes.fetch_sub(tally);
  return sent;
}

// The path followed at once by the suffix.
std::string beside(std::string_view path, std::string_view suffix);
inline constexpr std::string_view partial_suffix = ".quillex-partial";
inline constexpr std::string_view ready_suffix = ".quillex-ready";
// The folders that hold the path, outermost first: "a/b/c.html" gives "a", "a/b".
std::vector<std::string> parents(std::string_view path);

}  // namespace quillex::publish::link
