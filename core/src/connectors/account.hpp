#pragma once

// The user's own account on a source's site, linked by signing in there: OAuth 2 with the authorisation
// code grant, PKCE S256, dynamic client registration and resource indicators. The core keeps nothing
// between calls: a link begun travels to its end in `WebAccountStart`, which the application holds, and
// the account comes back as a JSON text that the application keeps as the source's key. Every failure is a
// trouble in the result; tokens never appear in a trouble.
//
//   auto begun = begin_with("bdgest", "http://127.0.0.1:8123/callback", transport, pause, randomness);
//   // the browser opens begun.start->authorize_url and comes back to the port with "?code=…&state=…"
//   auto linked = finish_with(*begun.start, callback, now, transport, pause);   // linked.account

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "connectors/trouble.hpp"
#include "connectors/web.hpp"

namespace quillex::connectors::account {

// Fills a buffer of any length with the system's randomness, 256 bytes per entropy call at most.
void fill_random(std::span<std::uint8_t> buffer);

// Where a source's accounts are linked: its authorisation server's endpoints, all HTTPS.
struct AccountServer {
  std::string issuer;
  std::string registration;
  std::string authorization;
  std::string token;
  // The protected resource the tokens are for.
  std::string resource;
  std::string scope;
  std::optional<std::string> revocation;
};

// A linked account. Its stored form is canonical JSON with the four keys always present.
struct Account {
  std::string client_id;
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::int64_t> expires_at;

  bool operator==(const Account&) const = default;

  // Nothing when the text is not an object with non-empty "client_id" and "access_token" texts.
  static std::optional<Account> read(std::string_view text);
  static std::string write(const Account& account);
};

struct WebAccountStart {
  std::string source;
  std::string authorize_url;
  std::string client_id;
  std::string redirect_uri;
  std::string state;
  std::string verifier;
  bool operator==(const WebAccountStart&) const = default;
};

// Exactly one of the two.
struct WebAccountBegun {
  std::optional<WebAccountStart> start;
  std::optional<web::WebTrouble> trouble;
};

struct WebAccountOutcome {
  std::optional<std::string> account;
  bool denied = false;
  // `KeyRefused`: the account is linked no more and must be linked again.
  std::optional<web::WebTrouble> trouble;
};

// Where the random values of a link come from.
class Randomness {
 public:
  virtual ~Randomness() = default;
  virtual void fill(std::span<std::uint8_t> buffer) = 0;
};

// The system's entropy; the program stops when it cannot give any.
class SystemRandomness final : public Randomness {
 public:
  void fill(std::span<std::uint8_t> buffer) override { fill_random(buffer); }
};

// Base64 with the URL alphabet and no padding.
std::string base64url(std::string_view bytes);
// The PKCE S256 challenge of a verifier: base64url of its SHA-256.
std::string challenge(std::string_view verifier);
// The token a source's requests carry: the access token of an account text, else the key itself trimmed.
std::string access_token(std::string_view key);

WebAccountBegun begin_with(std::string_view source, std::string_view redirect_uri,
                           web::WebTransport& transport, web::Pause& pause, Randomness& randomness);
// The callback's "state" is checked before anything else is read of it, the user's refusal included.
WebAccountOutcome finish_with(const WebAccountStart& start, std::string_view callback, std::int64_t now,
                              web::WebTransport& transport, web::Pause& pause);
// Renewed when `force`, or when at most 120 seconds remain; otherwise the same account written again.
WebAccountOutcome refresh_with(std::string_view source, std::string_view account, std::int64_t now,
                               bool force, web::WebTransport& transport, web::Pause& pause);
// Revokes what it can; nothing is reported.
void unlink_with(std::string_view source, std::string_view account, web::WebTransport& transport,
                 web::Pause& pause);

WebAccountBegun web_account_begin(std::string_view source, std::string_view redirect_uri,
                                  web::WebTransport& transport);
WebAccountOutcome web_account_finish(const WebAccountStart& start, std::string_view callback,
                                     std::int64_t now, web::WebTransport& transport);
WebAccountOutcome web_account_refresh(std::string_view source, std::string_view account, std::int64_t now,
                                      bool force, web::WebTransport& transport);
void web_account_unlink(std::string_view source, std::string_view account, web::WebTransport& transport);

}  // namespace quillex::connectors::account
