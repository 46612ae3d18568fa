/*
 * Keeps the trusted fingerprints of a site as two lists in one JSON file, and answers lookups by
 * host and port. Reading never fails: a missing file, bad JSON or another format gives an empty
 * store, and a bad entry is dropped alone. The two writers are static and work on the file rather
 * than on a loaded object, so a Trusted read earlier does not see what they add.
 */
#include "publish/trust.hpp"

#include <algorithm>
#include <cmath>

#include "images/folder.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "publish/site_folder.hpp"

namespace quillex::publish::trust {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::vector<Known> entries(const json::Read& file, std::string_view key) {
  std::vector<Known> known;
  const json::Read* list = file.get(key);
  if (!list || !list->as_array()) return known;
  for (const json::Read& entry : *list->as_array()) {
    const json::Read* host = entry.get("host");
    const json::Read* port = entry.get("port");
    const json::Read* fingerprint = entry.get("fingerprint");
    // No port, or one that is not a number, reads as 0: no port at all.
    const double number = (port ? port->as_number() : std::nullopt).value_or(0);
    // The range and the whole-number test run on the double, before the cast to 16 bits: 22.5 and
    // 70000 are dropped here rather than cut to some other port.
    if (!host || !host->as_string() || !fingerprint || !fingerprint->as_string() ||
        number != std::floor(number) || number < 1 || number > 65535) {
      continue;
    }
    known.push_back({*host->as_string(), static_cast<std::uint16_t>(number), *fingerprint->as_string()});
  }
  return known;
}

json::Value listed(const std::vector<Known>& known) {
  json::Array list;
  for (const Known& entry : known) {
    list.push_back(
        json::object({{"fingerprint", entry.fingerprint}, {"host", entry.host}, {"port", entry.port}}));
  }
  return json::Value(std::move(list));
}

}  // namespace

bool same_host(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

Trusted Trusted::read(const std::filesystem::path& folder) {
  auto bytes = images::folder::read_file(folder / trust_file);
  return bytes ? from_bytes(*bytes) : Trusted{};
}

Trusted Trusted::from_bytes(std::string_view bytes) {
  const std::optional<json::Read> file = json::parse(bytes);
  if (!file || !file->as_object()) return {};
  const json::Read* format = file->get("format");
  // Compares an optional with 1.0, so a format that is not a number holds no value and is turned
  // away like format 2.
  if (!format || format->as_number() != 1.0) return {};
  return {entries(*file, "certificates"), entries(*file, "hostKeys")};
}

// A host and port may have several trusted certificates, so all matches are returned, in the order
// of the file; none gives an empty list.
std::vector<std::string> Trusted::certificates_for(std::string_view host, std::uint16_t port) const {
  std::vector<std::string> found;
  for (const Known& entry : certificates) {
    if (entry.port == port && same_host(entry.host, host)) found.push_back(entry.fingerprint);
  }
  return found;
}

// The first match wins. set_host_key leaves one entry for each host and port it writes, so order
// matters only for a file written otherwise.
std::optional<std::string> Trusted::host_key(std::string_view host, std::uint16_t port) const {
  for (const Known& entry : host_keys) {
    if (entry.port == port && same_host(entry.host, host)) return entry.fingerprint;
  }
  return std::nullopt;
}

std::string Trusted::bytes() const {
  return json::canonical(
      json::object({{"certificates", listed(certificates)}, {"format", 1}, {"hostKeys", listed(host_keys)}}));
}

std::expected<void, std::string> Trusted::add_certificate(const std::filesystem::path& folder,
                                                          std::string_view host, std::uint16_t port,
                                                          std::string_view fingerprint) {
  Trusted trusted = read(folder);
  const std::vector<std::string> known = trusted.certificates_for(host, port);
  // The same fingerprint trusted twice is listed once. The file is written again even then, so
  // success means that the store as it now stands was written.
  if (std::find(known.begin(), known.end(), fingerprint) == known.end()) {
    trusted.certificates.push_back({std::string(host), port, std::string(fingerprint)});
  }
  return replace_file(folder, trust_file, trusted.bytes(), true);
}

std::expected<void, std::string> Trusted::set_host_key(const std::filesystem::path& folder,
                                                       std::string_view host, std::uint16_t port,
                                                       std::string_view fingerprint) {
  Trusted trusted = read(folder);
  // A new key takes the place of the old one instead of joining it: with "Example.org" and port 22
  // in the file, a key for "example.org" and 22 removes that entry first. Were it left, host_key
  // would go on returning the older fingerprint.
  std::erase_if(trusted.host_keys,
                [&](const Known& entry) { return entry.port == port && same_host(entry.host, host); });
  trusted.host_keys.push_back({std::string(host), port, std::string(fingerprint)});
  return replace_file(folder, trust_file, trusted.bytes(), true);
}

}  // namespace quillex::publish::trust
