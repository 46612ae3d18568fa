/*
 * Turns the embedded service contract and two settings into what account requests need: limits, an
 * address and a transport. The contract readers are pure functions over a text that give nothing
 * when it lacks what they look for, and the embedded contract goes through them once, its results
 * kept in function statics. The address setting is looked at before the contract, while the
 * transport depends on the authority setting alone. Transports live in one map behind a mutex, so
 * callers on several threads can share them.
 */
#include "Quillex5/model/account/cloud_config.hpp"

#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "QuillexCore/services/web_transport.hpp"
#include "foundation/embedded.hpp"
#include "foundation/made_once.hpp"
#include "json/reader.hpp"

namespace quillex::app::cloud_config {

namespace {

std::optional<std::int64_t> whole_member(const json::Read& object, std::string_view key) {
  const json::Read* member = object.get(key);
  const std::optional<double> number = member ? member->as_number() : std::nullopt;
  // NaN fails the trunc comparison because it equals nothing, itself included; infinity passes it
  // and is stopped by the bound. The bound lies just under 2^63 (about 9.223e18), since casting a
  // double outside the range of int64 is undefined. So 15.0 gives 15, and 15.5 gives none.
  if (!number || std::trunc(*number) != *number || std::fabs(*number) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

// The host of an address "scheme://host[:port]/…", without its port.
std::string_view host_of(std::string_view address) {
  const std::size_t start = address.find("://");
  if (start == std::string_view::npos) return {};
  std::string_view rest = address.substr(start + 3);
  rest = rest.substr(0, rest.find('/'));
  // An IPv6 host keeps its brackets, as its own colons would otherwise be taken for the port's:
  // "[::1]:8443" gives "[::1]". Without a closing bracket, npos + 1 wraps to 0 and the host is
  // empty, which is_https_address refuses.
  if (rest.starts_with('[')) return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

bool is_https_address(std::string_view address) {
  return address.starts_with("https://") && !host_of(address).empty();
}

std::string_view contract_text() {
  static const std::optional<std::string_view> text = embedded::document("api/cloud.openapi.json");
  return text.value_or(std::string_view());
}

}  // namespace

std::optional<AccountLimits> limits_of_contract(std::string_view contract) {
  const std::optional<json::Read> read = json::parse(contract);
  const json::Read* info = read ? read->get("info") : nullptr;
  const json::Read* limits = info ? info->get("x-limits") : nullptr;
  if (!limits || !limits->as_object()) return std::nullopt;
  const auto digits = whole_member(*limits, "codeDigits");
  const auto ttl = whole_member(*limits, "codeTtlMinutes");
  const auto shortest = whole_member(*limits, "passwordMinLength");
  const auto longest = whole_member(*limits, "passwordMaxLength");
  const auto stamp = whole_member(*limits, "syncStampMinutes");
  const auto skew = whole_member(*limits, "clockSkewToleranceSeconds");
  // All or nothing: one unusable member refuses the whole set. A tolerance of 0 is accepted.
  if (!digits || !ttl || !shortest || !longest || !stamp || !skew || *skew < 0) return std::nullopt;
  return AccountLimits{*digits, *ttl, *shortest, *longest, *stamp, *skew};
}

std::optional<std::string> https_server_of_contract(std::string_view contract) {
  const std::optional<json::Read> read = json::parse(contract);
  const json::Read* servers = read ? read->get("servers") : nullptr;
  if (!servers || !servers->as_array()) return std::nullopt;
  for (const json::Read& server : *servers->as_array()) {
    // An entry without a text "url" is passed over, not taken as a failure of the list.
    const json::Read* url = server.get("url");
    if (url && url->as_string() && is_https_address(*url->as_string())) return *url->as_string();
  }
  return std::nullopt;
}

const AccountLimits& account_limits() {
  static MadeOnce<AccountLimits> limits([] { return limits_of_contract(contract_text()); },
                                        "the account service's contract declares its account limits");
  return limits.get();
}

const std::string& contract_address() {
  static MadeOnce<std::string> address([] { return https_server_of_contract(contract_text()); },
                                       "the account service's contract names an HTTPS server");
  return address.get();
}

std::optional<std::string> service_address(const core_services::Preferences& defaults) {
  if (const std::optional<std::string> chosen = defaults.text(address_key); chosen && !chosen->empty()) {
    // A chosen address that is not HTTPS gives none instead of falling back to the contract's
    // server, so a mistyped setting never sends requests elsewhere.
    if (!is_https_address(*chosen)) return std::nullopt;
    return *chosen;
  }
  const std::string& shipped = contract_address();
  if (host_of(shipped).ends_with(".invalid")) return std::nullopt;
  return shipped;
}

std::shared_ptr<boundary::WebTransport> account_transport(const core_services::Preferences& defaults) {
  const std::optional<std::string> file = defaults.text(authority_key);
  std::string pem;
  if (file && !file->empty()) {
    std::ifstream stream(*file, std::ios::binary);
    // An unreadable authority file must not end in the system's store, which would trust more than
    // the setting allows.
    if (!stream) return nullptr;
    std::stringstream read;
    read << stream.rdbuf();
    pem = read.str();
  }
  // One transport for each authority trusted (none: the system's store) for the life of the process, so that
  // account reads, passes and image calls share its open connections and TLS sessions.
  static std::mutex guard;
  static std::map<std::string, std::shared_ptr<boundary::WebTransport>> made;
  const std::lock_guard lock(guard);
  // Keyed by the PEM text, not the file's path: a file whose content changed gets a new transport
  // at the next call. A new key starts as a null pointer, filled below under the same lock.
  std::shared_ptr<boundary::WebTransport>& transport = made[pem];
  if (!transport) {
    constexpr std::size_t kAnswer = core_services::CurlWebTransport::kLargestImage;
    if (pem.empty()) {
      transport = std::make_shared<core_services::CurlWebTransport>(kAnswer);
    } else {
      transport = std::make_shared<core_services::AuthorityTransport>(pem, kAnswer);
    }
  }
  return transport;
}

}  // namespace quillex::app::cloud_config
