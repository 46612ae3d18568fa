#pragma once

// What the user trusted for one site, in "trusted.json" of its folder: FTPS certificates the system
// refused and SFTP host keys, each for a host and port. Hosts compare ignoring the case of ASCII letters
// only; fingerprints as exact texts. The file is outside input: whatever cannot be read counts as empty.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::publish::trust {

inline constexpr std::string_view trust_file = "trusted.json";

struct Known {
  std::string host;
  std::uint16_t port = 0;
  std::string fingerprint;
  bool operator==(const Known&) const = default;
};

struct Trusted {
  std::vector<Known> certificates;
  std::vector<Known> host_keys;

  static Trusted read(const std::filesystem::path& folder);
  static Trusted from_bytes(std::string_view bytes);
  std::vector<std::string> certificates_for(std::string_view host, std::uint16_t port) const;
  std::optional<std::string> host_key(std::string_view host, std::uint16_t port) const;
  std::string bytes() const;

  // Each reads the store afresh, adds the answer and writes it durably; the system's text on failure.
  static std::expected<void, std::string> add_certificate(const std::filesystem::path& folder,
                                                          std::string_view host, std::uint16_t port,
                                                          std::string_view fingerprint);
  static std::expected<void, std::string> set_host_key(const std::filesystem::path& folder,
                                                       std::string_view host, std::uint16_t port,
                                                       std::string_view fingerprint);
};

// Equal but for the case of the ASCII letters A to Z.
bool same_host(std::string_view a, std::string_view b);

}  // namespace quillex::publish::trust
