/*
 * Links, renews and revokes a user's account by requests to the authorisation server that a source
 * names. `begin_with` registers a client and builds the address for the browser; the start it
 * returns carries the state and verifier with which `finish_with` checks the callback and trades
 * its code for tokens. `refresh_with` and `unlink_with` then work from the account text that
 * linking or an earlier renewal gave. The code grant and the renewal share `exchange` for the
 * request and `token_answer` for reading the tokens. The `web_account_*` functions run the same
 * steps with `web::Sleep` and, for a new link, the system's randomness.
 */
#include "connectors/account.hpp"

#include <algorithm>
#include <array>
#include <expected>
#include <initializer_list>
#include <utility>
#include <vector>

#include "connectors/sources.hpp"
#include "journal/content_digest.hpp"
#include "json/json.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/paths.hpp"
#include "uuid/uuid.hpp"

namespace quillex::connectors::account {

namespace {

using web::WebTrouble;

constexpr std::uint32_t kAccountSeconds = 15;
// A renewal is due when this many seconds or fewer remain.
constexpr std::int64_t kRenewalMargin = 120;
constexpr std::size_t kStateBytes = 16;
// 32 bytes become 43 characters of base64url, the shortest verifier PKCE allows, so a smaller
// count would break the exchange with a server that checks the length.
constexpr std::size_t kVerifierBytes = 32;

using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

// The pairs as a form body or a query, each value percent-encoded, in order.
std::string form(const Pairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    // Names go in as they stand, so they must hold nothing that needs encoding; the callers here
    // pass literals.
    out += name;
    out += '=';
    out += web::percent_encoded(value);
  }
  return out;
}

// The source is a borrowed pointer, while the server is held by value and can be moved along with
// the result.
struct Located {
  const sources::Source* source = nullptr;
  AccountServer server;
};

// An unknown id and a source without an account server give the same trouble, so a successful
// result has a source that is not null.
std::expected<Located, WebTrouble> located(std::string_view id) {
  const sources::Source* source = sources::source(id);
  std::optional<AccountServer> server = source ? source->account_server() : std::nullopt;
  if (!server) return std::unexpected(WebTrouble::unreadable("no account for the source " + std::string(id)));
  return Located{source, std::move(*server)};
}

// One POST whose answer must have one of the statuses and read as JSON.
std::expected<json::Read, WebTrouble> exchange(web::WebTransport& transport, web::Pause& pause,
                                               web::SourceRequest request,
                                               std::initializer_list<std::uint16_t> accepted) {
  std::expected<web::WebResponse, WebTrouble> answer = web::fetch(transport, request, kAccountSeconds, pause);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // The status is tested before the body is read, so an error page that is not JSON still comes
  // back as `Failed` with its status, which `refresh_with` needs to tell a refused token from
  // other failures.
  if (std::find(accepted.begin(), accepted.end(), answer->status) == accepted.end())
    return std::unexpected(WebTrouble{WebTrouble::Failed{answer->status}});
  return sources::json_of(answer->body);
}

web::SourceRequest form_post(std::string url, std::string body) {
  return {std::move(url),
          {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}},
          std::move(body)};
}

// A missing member, one that is not a text and an empty text all give nothing, so callers need no
// separate test for an empty token.
std::optional<std::string> non_empty_text(const json::Read& value, std::string_view key) {
  const json::Read* member = value.get(key);
  if (!member || !member->as_string() || member->as_string()->empty()) return std::nullopt;
  return *member->as_string();
}

// Reads the tokens of both the code grant and the renewal. Only the access token is required;
// `previous_refresh` is what the account falls back on, and `now` turns the lifetime into a
// moment.
std::expected<Account, WebTrouble> token_answer(const json::Read& answer, std::string client_id,
                                                std::optional<std::string> previous_refresh,
                                                std::int64_t now) {
  std::optional<std::string> access = non_empty_text(answer, "access_token");
  if (!access) return std::unexpected(WebTrouble::unreadable("a token answer without its token"));
  Account account{std::move(client_id), std::move(*access), non_empty_text(answer, "refresh_token"),
                  std::nullopt};
  // A server may leave the refresh token out of a renewal's answer, which means the old one goes
  // on. Without this line the account would lose it and the next renewal would end in
  // `KeyRefused`.
  if (!account.refresh_token) account.refresh_token = std::move(previous_refresh);
  if (const std::optional<std::int64_t> lasts = sources::whole_number(answer, "expires_in")) {
    std::int64_t end = 0;
    // With `now` at 1,000 and a lifetime of 3,600 the end is 4,600. A sum that overflows is
    // dropped, and the account then has no known end, just as when the answer gives no lifetime.
    if (!__builtin_add_overflow(now, *lasts, &end)) account.expires_at = end;
  }
  return account;
}

WebAccountOutcome troubled(WebTrouble trouble) { return {std::nullopt, false, std::move(trouble)}; }

WebAccountOutcome written(const Account& account) { return {Account::write(account), false, std::nullopt}; }

// Gives -1 for a character that is no hexadecimal digit, as 0 is already the value of a digit.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A name or value of a query: "+" as a space and "%XX" as its byte; nothing for a lone "%" or bytes that are
// not UTF-8.
std::optional<std::string> query_decoded(std::string_view text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '+') {
      bytes += ' ';
    } else if (text[at] != '%') {
      bytes += text[at];
    } else {
      // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 reaches the end and the
      // text is refused. "%41" passes and gives 4 * 16 + 1 = 65, the letter "A"; the loop's own
      // step then passes the last of the three characters.
      if (at + 2 >= text.size()) return std::nullopt;
      const int high = hex_digit(text[at + 1]);
      const int low = hex_digit(text[at + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      bytes += static_cast<char>(high * 16 + low);
      at += 2;
    }
  }
  // The check for UTF-8 waits until the bytes are joined, because one character can span several
  // escapes: "%C3%A9" is a single "é", and neither byte is valid alone.
  return platform_text::utf8_text(bytes);
}

// The query of the address the browser came back to, its first occurrence of each name.
std::vector<std::pair<std::string, std::string>> callback_query(std::string_view callback) {
  std::string_view query = callback;
  // A callback without "?" is taken as a bare query from its first character.
  if (const std::size_t mark = query.find('?'); mark != std::string_view::npos) query.remove_prefix(mark + 1);
  // When there is no "#", `find` gives `npos` and `substr` keeps the whole query.
  query = query.substr(0, query.find('#'));
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string_view piece : platform_text::split_omitting(query, U'&')) {
    // Only the first "=" divides a piece, so "a=b=c" is the name "a" with the value "b=c". A piece
    // without one is a name with an empty value.
    const std::size_t equals = piece.find('=');
    std::optional<std::string> name = query_decoded(piece.substr(0, equals));
    std::optional<std::string> value =
        query_decoded(equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1));
    // A piece that cannot be decoded is dropped alone and does not claim its name, so a later
    // readable piece of that name still counts.
    if (!name || !value) continue;
    // Names are compared after decoding, so "st%61te" and "state" are the same name and the
    // earlier one stands.
    const bool known =
        std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == *name; });
    if (!known) pairs.emplace_back(std::move(*name), std::move(*value));
  }
  return pairs;
}

// The pointer leads into `pairs` and holds only while that vector lives unchanged; null means the
// name is absent, unlike a present but empty value.
const std::string* pair_value(const std::vector<std::pair<std::string, std::string>>& pairs,
                              std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return &value;
  }
  return nullptr;
}

}  // namespace

// A buffer of 600 bytes is filled by calls for 256, 256 and 88; an empty one makes no call.
void fill_random(std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    const std::size_t count = std::min<std::size_t>(buffer.size(), 256);
    uuid::system_randomness(buffer.first(count));
    buffer = buffer.subspan(count);
  }
}

// Also decides whether a stored key is an account at all, for `access_token`, `refresh_with` and
// `unlink_with`. An empty or missing refresh token does not spoil the account; it only leaves that
// member unset.
std::optional<Account> Account::read(std::string_view text) {
  const std::optional<json::Read> value = json::parse(text);
  if (!value || !value->as_object()) return std::nullopt;
  std::optional<std::string> client_id = non_empty_text(*value, "client_id");
  std::optional<std::string> access = non_empty_text(*value, "access_token");
  if (!client_id || !access) return std::nullopt;
  return Account{std::move(*client_id), std::move(*access), non_empty_text(*value, "refresh_token"),
                 sources::whole_number(*value, "expires_at")};
}

// An unset member is written as null rather than left out, and `non_empty_text` reads a null
// refresh token back as nothing.
std::string Account::write(const Account& account) {
  json::Object members;
  members.emplace("client_id", account.client_id);
  members.emplace("access_token", account.access_token);
  members.emplace("refresh_token",
                  account.refresh_token ? json::Value(*account.refresh_token) : json::Value());
  members.emplace("expires_at", account.expires_at ? json::Value(*account.expires_at) : json::Value());
  return json::canonical(json::Value(std::move(members)));
}

// The bytes FB FF are "+/8=" in plain Base64 and "-_8" here, which can stand in a query without
// escapes.
std::string base64url(std::string_view bytes) {
  std::string text = journal::content_digest::base64(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  return text;
}

// The hash is taken over the verifier's text, not over the random bytes behind it, because the
// server hashes the text it receives as `code_verifier`.
std::string challenge(std::string_view verifier) {
  const std::array<std::uint8_t, 32> digest = journal::content_digest::sha256(verifier);
  return base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// The account's end is not looked at here, so a renewal that is due has to go through
// `refresh_with` beforehand.
std::string access_token(std::string_view key) {
  if (std::optional<Account> account = Account::read(key)) return std::move(account->access_token);
  return std::string(platform_text::trim_whitespace(key));
}

// Each successful call registers a client of its own. The client id travels in the start, then in
// the account text, where renewal and revocation find it.
WebAccountBegun begin_with(std::string_view source, std::string_view redirect_uri,
                           web::WebTransport& transport, web::Pause& pause, Randomness& randomness) {
  std::expected<Located, WebTrouble> found = located(source);
  if (!found) return {std::nullopt, std::move(found.error())};
  const AccountServer& server = found->server;
  // The method "none" registers a public client, one without a secret. That is why the token
  // requests name `client_id` in their body and why the code is bound to this link by the PKCE
  // verifier.
  const json::Value registration = json::object({
      {"client_name", "Quillex"},
      {"grant_types", json::array({"authorization_code", "refresh_token"})},
      {"redirect_uris", json::array({redirect_uri})},
      {"response_types", json::array({"code"})},
      {"scope", server.scope},
      {"token_endpoint_auth_method", "none"},
  });
  // Registration normally answers 201 for the client it created; 200 is accepted too.
  std::expected<json::Read, WebTrouble> answer =
      exchange(transport, pause,
               {server.registration,
                {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
                json::canonical(registration)},
               {200, 201});
  if (!answer) return {std::nullopt, std::move(answer.error())};
  const json::Read* client = answer->get("client_id");
  if (!client || !client->as_string())
    return {std::nullopt, WebTrouble::unreadable("a registration without client_id")};
  std::array<std::uint8_t, kVerifierBytes> verifier_bytes{};
  std::array<std::uint8_t, kStateBytes> state_bytes{};
  // The two values are drawn separately because the state is shown in the browser's address, while
  // the verifier appears there only as its hash. The order matters to a `Randomness` that replays
  // a fixed sequence.
  randomness.fill(verifier_bytes);
  randomness.fill(state_bytes);
  const auto text_of = [](std::span<const std::uint8_t> bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  // The address stays empty at first because it is built from the other members, with the state
  // and verifier already in their text form.
  WebAccountStart start{std::string(source),
                        {},
                        *client->as_string(),
                        std::string(redirect_uri),
                        base64url(text_of(state_bytes)),
                        base64url(text_of(verifier_bytes))};
  // The pairs hold views, so the temporary text from `challenge` must outlive `form`. It does
  // within this one expression; a list of pairs built in an earlier statement would be left with a
  // dangling view.
  start.authorize_url = server.authorization + "?" +
                        form({{"response_type", "code"},
                              {"client_id", start.client_id},
                              {"redirect_uri", start.redirect_uri},
                              {"scope", server.scope},
                              {"state", start.state},
                              {"code_challenge", challenge(start.verifier)},
                              {"code_challenge_method", "S256"},
                              {"resource", server.resource}});
  return {std::move(start), std::nullopt};
}

WebAccountOutcome finish_with(const WebAccountStart& start, std::string_view callback, std::int64_t now,
                              web::WebTransport& transport, web::Pause& pause) {
  std::expected<Located, WebTrouble> found = located(start.source);
  if (!found) return troubled(std::move(found.error()));
  const AccountServer& server = found->server;
  const auto pairs = callback_query(callback);
  const std::string* state = pair_value(pairs, "state");
  // A missing state is refused like a wrong one: it is what ties the callback to this start.
  if (!state || *state != start.state)
    return troubled(WebTrouble::unreadable("an answer whose state is not the one asked"));
  // The issuer is compared only when the callback names one, since not every server sends it; when
  // present it must match exactly.
  if (const std::string* issuer = pair_value(pairs, "iss"); issuer && *issuer != server.issuer)
    return troubled(WebTrouble::unreadable("an answer of another server"));
  if (const std::string* error = pair_value(pairs, "error")) {
    // The user's refusal is a result of its own, with neither account nor trouble; other error
    // codes become a trouble that names the code.
    if (*error == "access_denied") return {std::nullopt, true, std::nullopt};
    return troubled(WebTrouble::unreadable("the source answered " + *error));
  }
  const std::string* code = pair_value(pairs, "code");
  if (!code) return troubled(WebTrouble::unreadable("an answer without code"));
  // The redirect address and client id must be the ones the browser's request carried, so both
  // come from the start. The verifier itself is disclosed only now, for the server to compare with
  // the challenge.
  std::expected<json::Read, WebTrouble> answer =
      exchange(transport, pause,
               form_post(server.token, form({{"grant_type", "authorization_code"},
                                             {"code", *code},
                                             {"redirect_uri", start.redirect_uri},
                                             {"client_id", start.client_id},
                                             {"code_verifier", start.verifier},
                                             {"resource", server.resource}})),
               {200});
  if (!answer) return troubled(std::move(answer.error()));
  // A new link has no earlier refresh token to fall back on, so an answer without one gives an
  // account that cannot be renewed.
  std::expected<Account, WebTrouble> account = token_answer(*answer, start.client_id, std::nullopt, now);
  if (!account) return troubled(std::move(account.error()));
  return written(*account);
}

WebAccountOutcome refresh_with(std::string_view source, std::string_view account, std::int64_t now,
                               bool force, web::WebTransport& transport, web::Pause& pause) {
  std::expected<Located, WebTrouble> found = located(source);
  if (!found) return troubled(std::move(found.error()));
  const std::optional<Account> kept = Account::read(account);
  // A key that is not an account text cannot be renewed, and this is known before any request is
  // made.
  if (!kept) return troubled(WebTrouble{WebTrouble::KeyRefused{}});
  // Compared without a subtraction that could overflow: the end is near when end ≤ now + margin.
  const bool near =
      kept->expires_at && (now > INT64_MAX - kRenewalMargin || *kept->expires_at <= now + kRenewalMargin);
  // With `now` at 1,000, an end of 1,120 is near and 1,121 is not. An account without a known end
  // is never near, so only `force` renews it.
  if (!force && !near) return written(*kept);
  if (!kept->refresh_token) return troubled(WebTrouble{WebTrouble::KeyRefused{}});
  std::expected<json::Read, WebTrouble> answer =
      exchange(transport, pause,
               form_post(found->server.token, form({{"grant_type", "refresh_token"},
                                                    {"refresh_token", *kept->refresh_token},
                                                    {"client_id", kept->client_id},
                                                    {"resource", found->server.resource}})),
               {200});
  if (!answer) {
    const auto* failed = std::get_if<WebTrouble::Failed>(&answer.error().kind);
    // OAuth servers answer a dead refresh token with 400, so these three statuses mean linking
    // again. Other failures pass through unchanged, as the account may still be renewed later.
    if (failed && (failed->status == 400 || failed->status == 401 || failed->status == 403))
      return troubled(WebTrouble{WebTrouble::KeyRefused{}});
    return troubled(std::move(answer.error()));
  }
  std::expected<Account, WebTrouble> renewed =
      token_answer(*answer, kept->client_id, kept->refresh_token, now);
  if (!renewed) return troubled(std::move(renewed.error()));
  return written(*renewed);
}

void unlink_with(std::string_view source, std::string_view account, web::WebTransport& transport,
                 web::Pause& pause) {
  const std::expected<Located, WebTrouble> found = located(source);
  const std::optional<Account> kept = Account::read(account);
  // Without a known source, a readable account or a revocation endpoint there is nothing to ask,
  // and the call ends silently.
  if (!found || !kept || !found->server.revocation) return;
  // The refresh token is preferred because it outlasts the access token, and a server that revokes
  // it should end the grant's access tokens too.
  const bool refresh = kept->refresh_token.has_value();
  const std::string body = form({{"token", refresh ? *kept->refresh_token : kept->access_token},
                                 {"token_type_hint", refresh ? "refresh_token" : "access_token"},
                                 {"client_id", kept->client_id}});
  (void)web::fetch(transport,
                   {*found->server.revocation, {{"Content-Type", "application/x-www-form-urlencoded"}}, body},
                   kAccountSeconds, pause);
}

// The pause and the randomness live only for this call, so what must last until the finish is in
// the returned start.
WebAccountBegun web_account_begin(std::string_view source, std::string_view redirect_uri,
                                  web::WebTransport& transport) {
  web::Sleep sleep;
  SystemRandomness randomness;
  return begin_with(source, redirect_uri, transport, sleep, randomness);
}

WebAccountOutcome web_account_finish(const WebAccountStart& start, std::string_view callback,
                                     std::int64_t now, web::WebTransport& transport) {
  web::Sleep sleep;
  return finish_with(start, callback, now, transport, sleep);
}

WebAccountOutcome web_account_refresh(std::string_view source, std::string_view account, std::int64_t now,
                                      bool force, web::WebTransport& transport) {
  web::Sleep sleep;
  return refresh_with(source, account, now, force, transport, sleep);
}

void web_account_unlink(std::string_view source, std::string_view account, web::WebTransport& transport) {
  web::Sleep sleep;
  unlink_with(source, account, transport, sleep);
}

}  // namespace quillex::connectors::account
