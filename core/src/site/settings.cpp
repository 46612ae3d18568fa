/*
 * Turns the bytes of the settings file into a SiteSettings and back, and tells what keeps such
 * settings from being used. Loading goes from the file through settings_from_bytes, which lays the
 * keys it can use over the defaults; saving goes through settings_bytes to one safe write. Neither
 * way judges the content: a blank host loads and saves like any other, and is reported by
 * trial_problems, on which site_settings_problems builds. The functions share no state, but the
 * words and the format number written must stay those that the reading accepts.
 */
#include "site/settings.hpp"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <span>
#include <utility>

#include "images/folder.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/schema.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::site::settings {

namespace {

constexpr std::string_view not_an_object = "settings.json: not a JSON object";
constexpr std::string_view other_format = "settings.json: a format this version does not read";

std::string language_of(std::string_view language) { return language == "en" ? "en" : "fr"; }

// Null both for an absent key and for a value that is not a text, so callers that test the result
// leave their default in place in either case.
const std::string* text_under(const json::Value& object, std::string_view key) {
  const json::Value* value = json::field(object, key);
  return value ? value->as_string() : nullptr;
}

std::string text_or_empty(const json::Value& object, std::string_view key) {
  return json::text_at(object, key).value_or(std::string());
}

// None for a missing value and for one that is no whole number from 1 to 65535: 22 is kept, while
// 0, 22.5 and 65536 are dropped. The range is tested before the cast because converting a double
// that does not fit is undefined.
std::optional<std::uint16_t> port_of(const json::Value* value) {
  const std::optional<double> number = value ? value->as_double() : std::nullopt;
  if (!number || *number != std::floor(*number) || *number < 1 || *number > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*number);
}

// Expects a server that still holds its defaults: "ftps" and unknown words match neither transfer
// test and so leave FTPS, and an authentication other than "key" leaves the password.
void read_server(const json::Value& object, SiteServer& server) {
  const std::string* transfer = text_under(object, "transfer");
  if (transfer && *transfer == "sftp") server.transfer = SiteTransfer::Sftp;
  if (transfer && *transfer == "ftp") server.transfer = SiteTransfer::Ftp;
  server.host = text_or_empty(object, "host");
  server.port = port_of(json::field(object, "port"));
  server.user = text_or_empty(object, "user");
  const std::string* authentication = text_under(object, "authentication");
  if (authentication && *authentication == "key") server.authentication = SiteAuthentication::Key;
  server.key_file = json::text_at(object, "keyFile");
  server.folder = text_or_empty(object, "folder");
}

// A value that is not a boolean counts as absent too.
bool flag(const json::Value& object, std::string_view key, bool absent) {
  const json::Value* value = json::field(object, key);
  return value && value->as_bool() ? *value->as_bool() : absent;
}

json::Value texts(const std::vector<std::string>& list) {
  json::Array array;
  array.reserve(list.size());
  for (const std::string& text : list) array.emplace_back(text);
  return json::Value(std::move(array));
}

// The words must match those read_server tests for. FTPS leaves the switch for the last return,
// where a transfer added without its own case would also end up.
std::string_view transfer_name(SiteTransfer transfer) {
  switch (transfer) {
    case SiteTransfer::Sftp:
      return "sftp";
    case SiteTransfer::Ftp:
      return "ftp";
    case SiteTransfer::Ftps:
      break;
  }
  return "ftps";
}

bool blank(std::string_view text) { return platform_text::trim_whitespace(text).empty(); }

bool missing(const std::optional<std::string>& text) { return !text || blank(*text); }

// Letters and digits of any script, and the characters of host names, IPv6 literals and ports.
bool is_host_scalar(char32_t scalar) {
  if (scalar == '.' || scalar == '-' || scalar == ':' || scalar == '[' || scalar == ']') return true;
  if (platform_text::is_decimal_digit(scalar)) return true;
  return platform_text::is_letter_character(platform_text::utf8::encode(scalar));
}

}  // namespace

SiteSettings default_settings(std::string_view language) {
  SiteSettings settings;
  settings.language = language_of(language);
  return settings;
}

SiteResult<SiteSettings> settings_from_bytes(std::string_view bytes, std::string_view language) {
  const std::optional<json::Value> file = json::decode(bytes);
  if (!file || !file->is_object())
    return std::unexpected(SiteProblem{SiteProblem::Kind::Unreadable, std::string(not_an_object)});
  const json::Value* format = json::field(*file, "format");
  // An absent number compares unequal to 1.0, so a format that is not a number is refused along
  // with other formats.
  if (!format || format->as_double() != 1.0) {
    return std::unexpected(SiteProblem{SiteProblem::Kind::Unreadable, std::string(other_format)});
  }
  SiteSettings settings = default_settings(language);
  const std::string* destination = text_under(*file, "destination");
  if (destination && *destination == "folder") settings.destination = SiteDestination::Folder;
  settings.folder = json::text_at(*file, "folder");
  // Without a usable object here the server keeps all its defaults: FTPS, a password and no port.
  if (const json::Value* server = json::field(*file, "server"); server && server->is_object()) {
    read_server(*server, settings.server);
  }
  settings.address = json::text_at(*file, "address");
  // The fallback repeats the default in SiteSettings, as the one for "indexable" does; change both
  // together, or an absent key will read differently from settings never set.
  settings.everything = flag(*file, "everything", true);
  settings.lists = model::schema::texts_of(json::field(*file, "lists"));
  settings.excluded = model::schema::texts_of(json::field(*file, "excluded"));
  settings.included = model::schema::texts_of(json::field(*file, "included"));
  // An absent language keeps the one the caller gave, but a text other than "en" gives French even
  // to an English caller.
  if (const std::string* chosen = text_under(*file, "language"))
    settings.language = *chosen == "en" ? "en" : "fr";
  settings.indexable = flag(*file, "indexable", false);
  return settings;
}

SiteResult<SiteSettings> site_settings(std::string_view folder, std::string_view language) {
  auto bytes = images::folder::read_file(std::filesystem::path(folder) / settings_file);
  if (!bytes) {
    // Only a file that does not exist means settings never set. Any other failure, such as a
    // denied permission, is returned, so that defaults are not taken for the user's settings and
    // saved over them.
    if (bytes.error().code == ENOENT) return default_settings(language);
    return std::unexpected(SiteProblem{SiteProblem::Kind::Io, std::move(bytes.error().message)});
  }
  return settings_from_bytes(*bytes, language);
}

std::string settings_bytes(const SiteSettings& settings) {
  const SiteServer& server = settings.server;
  // No port is written as null, which port_of reads back as none.
  json::Value port = server.port ? json::Value(*server.port) : json::Value(nullptr);
  json::Value file = json::object({
      {"format", 1},
      {"destination", settings.destination == SiteDestination::Folder ? "folder" : "server"},
      {"folder", json::text_or_null(settings.folder)},
      {"server", json::object({{"transfer", transfer_name(server.transfer)},
                               {"host", server.host},
                               {"port", std::move(port)},
                               {"user", server.user},
                               {"authentication",
                                server.authentication == SiteAuthentication::Key ? "key" : "password"},
                               {"keyFile", json::text_or_null(server.key_file)},
                               {"folder", server.folder}})},
      {"address", json::text_or_null(settings.address)},
      {"everything", settings.everything},
      {"lists", texts(settings.lists)},
      {"excluded", texts(settings.excluded)},
      {"included", texts(settings.included)},
      {"language", settings.language},
      {"indexable", settings.indexable},
  });
  return json::canonical(file);
}

// The settings are not checked first, so unfinished ones can be saved and completed later.
SiteResult<void> save_site_settings(std::string_view folder, const SiteSettings& settings) {
  const std::string bytes = settings_bytes(settings);
  const std::filesystem::path directory(folder);
  const images::folder::FileToWrite file{bytes, directory / settings_file};
  auto written = images::folder::write_safely(directory, std::span(&file, 1));
  if (!written)
    return std::unexpected(SiteProblem{SiteProblem::Kind::Io, std::move(written.error().message)});
  return {};
}

bool is_site_address(std::string_view trimmed) {
  std::string_view rest;
  if (trimmed.starts_with("https://")) {
    rest = trimmed.substr(8);
  } else if (trimmed.starts_with("http://")) {
    rest = trimmed.substr(7);
  } else {
    return false;
  }
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  if (host.empty()) return false;
  // Steps by whole characters rather than bytes, so that an accented letter of several bytes is
  // tested as one letter. A space or "@" refuses the address.
  for (std::size_t at = 0; at < host.size();) {
    const auto decoded = platform_text::utf8::decode(host, at);
    if (!is_host_scalar(decoded.scalar)) return false;
    at += decoded.length;
  }
  return true;
}

// The destination's problems come first, then the address, then the lists. An absent or blank
// address is no problem, since the address is optional.
std::vector<SiteSettingsProblem> site_settings_problems(const SiteSettings& settings) {
  std::vector<SiteSettingsProblem> problems = trial_problems(settings);
  if (settings.address && !blank(*settings.address) &&
      !is_site_address(platform_text::trim_whitespace(*settings.address))) {
    problems.push_back(SiteSettingsProblem::BadAddress);
  }
  if (!settings.everything && settings.lists.empty()) problems.push_back(SiteSettingsProblem::NoList);
  return problems;
}

std::vector<SiteSettingsProblem> trial_problems(const SiteSettings& settings) {
  std::vector<SiteSettingsProblem> problems;
  // A folder destination ends here, so half-filled server settings do not hold it back.
  if (settings.destination == SiteDestination::Folder) {
    if (missing(settings.folder)) problems.push_back(SiteSettingsProblem::NoFolder);
    return problems;
  }
  const SiteServer& server = settings.server;
  if (blank(server.host)) problems.push_back(SiteSettingsProblem::NoHost);
  if (blank(server.user)) problems.push_back(SiteSettingsProblem::NoUser);
  // The key file counts only for SFTP with a key; a key chosen earlier raises nothing once the
  // transfer is FTP or FTPS.
  if (server.transfer == SiteTransfer::Sftp && server.authentication == SiteAuthentication::Key &&
      missing(server.key_file)) {
    problems.push_back(SiteSettingsProblem::NoKeyFile);
  }
  return problems;
}

bool site_field_private_by_default(std::optional<std::string_view> role, std::string_view type_name) {
  // Tested before the role, so a loan is private even when its field has no role.
  if (platform_text::equal(type_name, "loan")) return true;
  if (!role) return false;
  for (std::string_view kept : {"purchasePrice", "purchaseDate", "value"}) {
    if (platform_text::equal(*role, kept)) return true;
  }
  return false;
}

std::uint16_t site_default_port(SiteTransfer transfer) { return transfer == SiteTransfer::Sftp ? 22 : 21; }

// The values are given by position and must follow the order of SiteChoices: the three lists share
// a type, as do the two flags, so a swap would still compile.
SiteChoices choices(const SiteSettings& settings) {
  return {settings.lists,    settings.excluded,   settings.included,
          settings.language, settings.everything, settings.indexable};
}

}  // namespace quillex::site::settings
