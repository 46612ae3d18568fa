#pragma once

// The settings of a collection's web site: what it shows, where it goes and how it gets there, kept in
// "settings.json" of the collection's site folder. The file holds no secret: the password or passphrase
// is handed to each publication for that call only.
//
//   auto settings = site_settings(folder, "en");          // the defaults when the file is absent
//   if (site_settings_problems(*settings).empty()) ... choices(*settings) ...
//
// Reading is lenient key by key (a key of another type takes its default) but refuses a file that is not
// a JSON object or not of format 1, rather than replacing it unseen.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::site::settings {

enum class SiteDestination { Folder, Server };
// FTPS is FTP secured by "AUTH TLS" from the first command; there is no implicit FTPS.
enum class SiteTransfer { Ftps, Sftp, Ftp };
enum class SiteAuthentication { Password, Key };
// What keeps settings from being used, in the order the sheet shows them.
enum class SiteSettingsProblem { NoList, NoFolder, NoHost, NoUser, NoKeyFile, BadAddress };

struct SiteServer {
  SiteTransfer transfer = SiteTransfer::Ftps;
  std::string host;
  // None: the protocol's own port.
  std::optional<std::uint16_t> port;
  std::string user;
  SiteAuthentication authentication = SiteAuthentication::Password;
  std::optional<std::string> key_file;
  // The folder on the server as its user sees it; empty for the one the server opens on.
  std::string folder;
  bool operator==(const SiteServer&) const = default;
};

struct SiteSettings {
  SiteDestination destination = SiteDestination::Server;
  std::optional<std::string> folder;
  SiteServer server;
  // Where the site is read, "http://" or "https://".
  std::optional<std::string> address;
  // The whole collection; when false, only the lists of `lists`.
  bool everything = true;
  std::vector<std::string> lists;
  // Field ids left out whatever they are, and field ids published although private by default.
  std::vector<std::string> excluded;
  std::vector<std::string> included;
  // "fr" or "en".
  std::string language = "fr";
  bool indexable = false;
  bool operator==(const SiteSettings&) const = default;
};

// A failure of reading or saving the file; its display text is the message.
struct SiteProblem {
  enum class Kind { Unreadable, Io };
  Kind kind;
  std::string message;
  const std::string& display() const { return message; }
  bool operator==(const SiteProblem&) const = default;
};

template <class T>
using SiteResult = std::expected<T, SiteProblem>;

// What the content read and the writer take of the settings.
struct SiteChoices {
  std::vector<std::string> lists;
  std::vector<std::string> excluded;
  std::vector<std::string> included;
  std::string language = "fr";
  bool everything = true;
  bool indexable = false;
};

inline constexpr std::array<std::string_view, 2> SITE_LANGUAGES = {"fr", "en"};
inline constexpr std::string_view settings_file = "settings.json";

// The settings of a site never set: "en" exactly gives English, anything else French.
SiteSettings default_settings(std::string_view language);
// The settings in `folder`; the defaults in `language` when the file does not exist.
SiteResult<SiteSettings> site_settings(std::string_view folder, std::string_view language);
// The file's settings from its bytes, starting from the defaults in `language`.
SiteResult<SiteSettings> settings_from_bytes(std::string_view bytes, std::string_view language);
// The canonical JSON text of the file; every key always written.
std::string settings_bytes(const SiteSettings& settings);
// Writes the file durably: beside its final name, flushed, renamed, the folder flushed. A kill at any
// moment leaves the old settings or the new ones whole. Creates the folder when missing.
SiteResult<void> save_site_settings(std::string_view folder, const SiteSettings& settings);

// What keeps the settings from being used; empty when they may be used.
std::vector<SiteSettingsProblem> site_settings_problems(const SiteSettings& settings);
// The problems that stop a connection trial: those of the destination only.
std::vector<SiteSettingsProblem> trial_problems(const SiteSettings& settings);
// Whether an address, trimmed and not empty, is one a site may be read at.
bool is_site_address(std::string_view trimmed);

// Whether a field stays off a site until the user publishes it: a loan, or a purchase price, purchase
// date or value by its role. Names compare under canonical equivalence.
bool site_field_private_by_default(std::optional<std::string_view> role, std::string_view type_name);
// 22 for SFTP, 21 for FTPS and FTP.
std::uint16_t site_default_port(SiteTransfer transfer);
SiteChoices choices(const SiteSettings& settings);

}  // namespace quillex::site::settings
