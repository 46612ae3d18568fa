/*
 * Sends the sources' requests through a given transport, paced by host and repeated while the
 * source is busy. A fetch forces the address to HTTPS, builds the request once, then loops:
 * reserve a slot for the host, wait for it, send, and on status 429 or 503 wait again. The slots
 * live in one table shared by all fetches of the process, so parallel ones to the same host queue
 * up behind each other. Clock and pause are passed in, so time can be replaced from outside.
 */
#include "connectors/web.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <thread>

#include "connectors/catalog.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::connectors::web {

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

class SteadyClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
};

// The instant at which the next request to each host may leave; it only grows.
struct Pacing {
  std::mutex lock;
  std::map<std::string, TimePoint, std::less<>> next;
};

Pacing& pacing() {
  // A local static is created on first use, and C++ makes that creation safe across threads; the
  // content is guarded by the table's own lock.
  static Pacing table;
  return table;
}

// Reserves the host's next slot and answers how long to wait for it.
Duration reserve(std::string_view host_name, Clock& clock) {
  const auto interval = std::chrono::milliseconds(catalog::interval(host_name));
  const TimePoint now = clock.now();
  Pacing& table = pacing();
  // Held just for the booking, not for the wait, so a caller waiting for one host does not hold up
  // the others.
  std::lock_guard guard(table.lock);
  auto slot = table.next.find(host_name);
  // A host not seen before, or idle past its slot, is served at once. With an interval of 100 ms
  // and a slot 250 ms ahead, the caller waits 250 ms and the slot moves to 350 ms ahead.
  const TimePoint departure = slot == table.next.end() ? now : std::max(now, slot->second);
  const TimePoint following = departure + std::chrono::duration_cast<Duration>(interval);
  if (slot == table.next.end()) {
    table.next.emplace(std::string(host_name), following);
  } else {
    slot->second = following;
  }
  return departure - now;
}

// Header names ignore case. Only A to Z are folded, independent of the locale, and texts of
// different length are unequal.
bool equal_ascii_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// The seconds of a "Retry-After" written as whole seconds, at most 30; nothing for any other form.
std::optional<std::uint64_t> retry_after(const WebResponse& response) {
  const std::optional<std::string> value = header(response, "Retry-After");
  if (!value) return std::nullopt;
  std::string_view text = platform_text::trim_whitespace(*value);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying whether the next digit would overflow; such a number counts as
    // unreadable instead of wrapping to a small wait.
    if (seconds > (UINT64_MAX - digit) / 10) return std::nullopt;
    seconds = seconds * 10 + digit;
  }
  // "120" gives 30 and "+5" gives 5, while a date gives nothing, so that fetch falls back to its
  // own waits.
  return std::min<std::uint64_t>(seconds, 30);
}

// One wait for each attempt but the last: attempts run from 0 to 3, and the last returns before it
// would read the array. Changing one constant means changing the other.
constexpr std::array<std::uint64_t, 3> kBackOffSeconds = {1, 2, 4};
constexpr int kLastAttempt = 3;

}  // namespace

void Sleep::pause(Duration duration) { std::this_thread::sleep_for(duration); }

std::optional<std::string> header(const WebResponse& response, std::string_view name) {
  for (const WebHeader& candidate : response.headers) {
    if (equal_ascii_case(candidate.name, name)) return candidate.value;
  }
  return std::nullopt;
}

// Raises plain HTTP to HTTPS by swapping the prefix; any other beginning, also none, is refused
// with the address in the trouble.
std::expected<std::string, WebTrouble> https(std::string_view address) {
  if (address.starts_with("https://")) return std::string(address);
  if (address.starts_with("http://")) return "https://" + std::string(address.substr(7));
  return std::unexpected(WebTrouble{WebTrouble::NotHttps{std::string(address)}});
}

// Cuts the path off before looking for "@", so that one in a path is not taken for the end of a
// user name. The port stays: "u@h:81/x" gives "h:81".
std::string host(std::string_view address) {
  if (const std::size_t scheme = address.find("://"); scheme != std::string_view::npos) {
    address.remove_prefix(scheme + 3);
  }
  address = address.substr(0, address.find_first_of("/?#"));
  if (const std::size_t at = address.rfind('@'); at != std::string_view::npos) address.remove_prefix(at + 1);
  return std::string(address);
}

std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would shift to a negative
    // index. Encoding goes byte by byte, so a space becomes "%20" and "é" in UTF-8 "%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::expected<WebResponse, WebTrouble> fetch(WebTransport& transport, const SourceRequest& request,
                                             std::uint32_t timeout_seconds, Pause& pause) {
  SteadyClock clock;
  return fetch(transport, request, timeout_seconds, pause, clock);
}

std::expected<WebResponse, WebTrouble> fetch(WebTransport& transport, const SourceRequest& request,
                                             std::uint32_t timeout_seconds, Pause& pause, Clock& clock) {
  std::expected<std::string, WebTrouble> url = https(request.url);
  if (!url) return std::unexpected(url.error());
  WebRequest sent;
  sent.method = request.body ? "POST" : "GET";
  sent.url = std::move(*url);
  sent.headers.push_back({"User-Agent", catalog::web_user_agent()});
  for (const auto& [name, value] : request.headers) sent.headers.push_back({name, value});
  if (request.body) sent.body = *request.body;
  sent.timeout_seconds = timeout_seconds;
  const std::string host_name = host(sent.url);
  for (int attempt = 0;; ++attempt) {
    // Repeats book a slot too, so they keep the host's pace on top of the wait below.
    if (const Duration wait = reserve(host_name, clock); wait > Duration::zero()) pause.pause(wait);
    std::expected<WebResponse, WebUnreachable> answer = transport.send(sent);
    // A failure of the transport ends the fetch at once; just the two busy statuses are repeated.
    if (!answer)
      return std::unexpected(WebTrouble{WebTrouble::Unreachable{std::move(answer.error().message)}});
    // Any other status, such as 404, is returned as a response, so the caller has to look at it.
    if (answer->status != 429 && answer->status != 503) return std::move(*answer);
    if (attempt == kLastAttempt) return std::unexpected(WebTrouble{WebTrouble::Busy{}});
    // The source's own wait goes before the fixed one. Without it the pauses are 1, 2 and 4
    // seconds, and the fourth busy answer ends in Busy.
    const std::uint64_t seconds = retry_after(*answer).value_or(kBackOffSeconds[attempt]);
    pause.pause(std::chrono::seconds(seconds));
  }
}

}  // namespace quillex::connectors::web
