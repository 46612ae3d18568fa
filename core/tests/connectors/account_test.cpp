/*
 * Drives the linking of a web account through its whole life against a scripted transport:
 * registering a client, judging the callback, exchanging the code for tokens, renewing them and
 * revoking them. Each test queues the answers, calls one step, then checks both the result and the
 * requests recorded in `transport.sent`. Time is passed in as a number of seconds and randomness
 * comes from a counter, so that expected texts can be written out in full. The steps hand on their
 * state as values: the start of a link goes into the finish, and the account text that comes out
 * goes into renewal and unlinking.
 */
#include "connectors/account.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "connectors/scripted_transport.hpp"

namespace quillex::connectors::account {
namespace {

using testing::RecordedPause;
using testing::ScriptedTransport;
using web::WebTrouble;

constexpr std::string_view kOnline = "https://online.bdgest.com";
// Also written percent-encoded in the expected URL and bodies below, so a change here must be made
// there too.
constexpr std::string_view kRedirect = "http://127.0.0.1:8123/callback";

// Bytes 0, 1, 2 … in the order asked.
class CountingRandomness final : public Randomness {
 public:
  // The counter goes on from one call to the next, so the bytes show in which order the values
  // were drawn.
  void fill(std::span<std::uint8_t> buffer) override {
    for (std::uint8_t& byte : buffer) byte = next++;
  }
  std::uint8_t next = 0;
};

std::vector<std::pair<std::string, std::string>> headers_of(const web::WebRequest& request) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const web::WebHeader& header : request.headers) out.emplace_back(header.name, header.value);
  return out;
}

// A link already begun, as `finish_with` needs it. The callbacks below must carry its state
// "st4te", and its verifier returns in the body of the token request.
WebAccountStart a_start() {
  return {"bdgest",   "https://online.bdgest.com/oauth/authorize?x",
          "client-7", std::string(kRedirect),
          "st4te",    "v3rifier"};
}

TEST(Account, ChallengeIsTheBase64UrlOfTheVerifiersDigest) {
  // The example pair of RFC 7636.
  EXPECT_EQ(challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // The bits of FB FF split into 62, 63 and 60, which give "-", "_" and "8". The first two are
  // where this alphabet differs from plain base64, and no "=" fills up the end.
  EXPECT_EQ(base64url(std::string("\xfb\xff", 2)), "-_8");
}

TEST(Account, BeginsALinkByRegisteringAClient) {
  ScriptedTransport transport;
  RecordedPause pause;
  CountingRandomness randomness;
  // The space in the id shows that the authorize URL escapes it (client%207) while
  // `start.client_id` keeps it as received.
  transport.then(201, R"({"client_id":"client 7"})");
  const WebAccountBegun begun = begin_with("bdgest", kRedirect, transport, pause, randomness);
  ASSERT_EQ(begun.trouble, std::nullopt);
  ASSERT_TRUE(begun.start);
  // The registration is the one request sent; the authorize URL is built and returned, not
  // fetched.
  ASSERT_EQ(transport.sent.size(), 1u);
  const web::WebRequest& registration = transport.sent[0];
  EXPECT_EQ(registration.method, "POST");
  EXPECT_EQ(registration.url, std::string(kOnline) + "/oauth/register");
  EXPECT_EQ(
      registration.body,
      R"({"client_name":"Quillex","grant_types":["authorization_code","refresh_token"],)"
      R"("redirect_uris":["http://127.0.0.1:8123/callback"],"response_types":["code"],"scope":"lecture",)"
      R"("token_endpoint_auth_method":"none"})");
  EXPECT_EQ(headers_of(registration).at(1),
            (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
  EXPECT_EQ(headers_of(registration).at(2),
            (std::pair<std::string, std::string>{"Accept", "application/json"}));

  const WebAccountStart& start = *begun.start;
  // The verifier is drawn first, from bytes 0 to 31, then the state from bytes 32 to 47. Drawing
  // them the other way round would change both texts.
  std::string verifier_bytes(32, '\0');
  std::iota(verifier_bytes.begin(), verifier_bytes.end(), 0);
  std::string state_bytes(16, '\0');
  std::iota(state_bytes.begin(), state_bytes.end(), 32);
  EXPECT_EQ(start.verifier, base64url(verifier_bytes));
  EXPECT_EQ(start.state, base64url(state_bytes));
  // Six bits make a character and there is no padding: 256 bits need 43 characters, 128 bits need
  // 22.
  EXPECT_EQ(start.verifier.size(), 43u);
  EXPECT_EQ(start.state.size(), 22u);
  EXPECT_EQ(start.client_id, "client 7");
  EXPECT_EQ(start.authorize_url,
            std::string(kOnline) +
                "/oauth/"
                "authorize?response_type=code&client_id=client%207&redirect_uri=http%3A%2F%2F127.0.0.1%"
                "3A8123%2Fcallback&scope=lecture&state=" +
                start.state + "&code_challenge=" + challenge(start.verifier) +
                "&code_challenge_method=S256&resource=https%3A%2F%2Fapi.bdgest.com%2Fmcp");
}

TEST(Account, RealRandomValuesHaveTheirLengthAndAlphabet) {
  ScriptedTransport transport;
  RecordedPause pause;
  SystemRandomness randomness;
  transport.then(200, R"({"client_id":""})");
  const WebAccountBegun begun = begin_with("bdgest", kRedirect, transport, pause, randomness);
  ASSERT_TRUE(begun.start);
  EXPECT_EQ(begun.start->client_id, "") << "an empty client id is taken as it is";
  for (const std::string& text : {begun.start->verifier, begun.start->state}) {
    EXPECT_TRUE(text.size() == 43 || text.size() == 22);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
  }
}

TEST(Account, BeginFailures) {
  struct Case {
    std::string source;
    std::uint16_t status;
    std::string body;
    WebTrouble trouble;
  };
  // For the two unknown sources an answer "{}" is queued as well, yet the trouble names the source
  // and not a missing client_id: the source is judged before any answer is. A status of 202 fails
  // although it lies in the 2xx range, and a client_id that is a number counts as absent.
  const std::vector<Case> cases{
      {"tmdb", 200, "{}", WebTrouble::unreadable("no account for the source tmdb")},
      {"nowhere", 200, "{}", WebTrouble::unreadable("no account for the source nowhere")},
      {"bdgest", 202, R"({"client_id":"c"})", WebTrouble{WebTrouble::Failed{202}}},
      {"bdgest", 200, R"({"client_id":7})", WebTrouble::unreadable("a registration without client_id")},
      {"bdgest", 200, "<html>",
       WebTrouble::unreadable("not JSON: the answer is not one well-formed JSON value")},
  };
  for (const Case& one : cases) {
    ScriptedTransport transport;
    RecordedPause pause;
    CountingRandomness randomness;
    transport.then(one.status, one.body);
    const WebAccountBegun begun = begin_with(one.source, kRedirect, transport, pause, randomness);
    EXPECT_EQ(begun.start, std::nullopt) << one.source << " " << one.body;
    EXPECT_EQ(begun.trouble, one.trouble) << one.source << " " << one.body;
  }
}

TEST(Account, FinishesFromTheCallbackAndExchangesTheCode) {
  ScriptedTransport transport;
  RecordedPause pause;
  transport.then(200,
                 R"({"access_token":"AT","refresh_token":"RT","expires_in":3600,"token_type":"Bearer"})");
  // The code decodes to "a+b c" ("%2B" is a plus, "+" a space) and is sent on as "a%2Bb%20c". The
  // "#frag" must be cut off first, or it would become part of `iss`, which has to name the server
  // asked.
  const WebAccountOutcome outcome = finish_with(
      a_start(),
      "http://127.0.0.1:8123/callback?code=a%2Bb+c&state=st4te&iss=https%3A%2F%2Fonline.bdgest.com#frag",
      1000, transport, pause);
  ASSERT_EQ(outcome.trouble, std::nullopt);
  // The end is an absolute time: now (1000) plus `expires_in` (3600) makes 4600.
  EXPECT_EQ(outcome.account,
            R"({"access_token":"AT","client_id":"client-7","expires_at":4600,"refresh_token":"RT"})");
  ASSERT_EQ(transport.sent.size(), 1u);
  EXPECT_EQ(transport.sent[0].url, std::string(kOnline) + "/oauth/token");
  EXPECT_EQ(
      transport.sent[0].body,
      "grant_type=authorization_code&code=a%2Bb%20c&redirect_uri=http%3A%2F%2F127.0.0.1%3A8123%2Fcallback"
      "&client_id=client-7&code_verifier=v3rifier&resource=https%3A%2F%2Fapi.bdgest.com%2Fmcp");
  EXPECT_EQ(headers_of(transport.sent[0]).at(1),
            (std::pair<std::string, std::string>{"Content-Type", "application/x-www-form-urlencoded"}));

  ScriptedTransport forever;
  // An `expires_in` that is not a number leaves the end unknown and is no failure: `expires_at`
  // becomes null, as does the absent refresh token.
  forever.then(200, R"({"access_token":"AT","expires_in":"soon"})");
  EXPECT_EQ(finish_with(a_start(), "state=st4te&code=", 1000, forever, pause).account,
            R"({"access_token":"AT","client_id":"client-7","expires_at":null,"refresh_token":null})")
      << "a callback without \"?\" is read whole; an empty code is a code";
}

// The cases fix the order of the checks: state, then `iss`, then `error`, then `code`. An answer
// with a wrong state is refused for that alone, even when it also says access_denied, so a foreign
// callback cannot pass for the user's refusal.
TEST(Account, JudgesTheCallbackStateFirst) {
  struct Case {
    std::string callback;
    std::optional<WebTrouble> trouble;
    bool denied = false;
  };
  const WebTrouble wrong_state = WebTrouble::unreadable("an answer whose state is not the one asked");
  // The first case of "#" loses its code because the fragment is cut before the query is read.
  // "st4te%z" holds a broken escape and does not match the state. Of two states the first counts.
  // A code of %FF does not decode to valid UTF-8 and is treated as absent. A denial is reported by
  // `denied` alone, with no trouble.
  const std::vector<Case> cases{
      {"?error=access_denied&state=other", wrong_state},
      {"?error=access_denied", wrong_state},
      {"?state=st4te#&code=c", WebTrouble::unreadable("an answer without code")},
      {"?state=st4te%z&code=c", wrong_state},
      {"?state=st4te&state=other&error=access_denied", std::nullopt, true},
      {"?state=st4te&iss=https%3A%2F%2Fevil.example&error=access_denied",
       WebTrouble::unreadable("an answer of another server")},
      {"?state=st4te&error=server_error", WebTrouble::unreadable("the source answered server_error")},
      {"?state=st4te", WebTrouble::unreadable("an answer without code")},
      {"?state=st4te&code=%FF", WebTrouble::unreadable("an answer without code")},
  };
  for (const Case& one : cases) {
    ScriptedTransport transport;
    RecordedPause pause;
    const std::string callback = std::string(kRedirect) + one.callback;
    WebAccountOutcome outcome = finish_with(a_start(), callback, 0, transport, pause);
    EXPECT_EQ(outcome.trouble, one.trouble) << one.callback;
    EXPECT_EQ(outcome.denied, one.denied) << one.callback;
    EXPECT_EQ(outcome.account, std::nullopt) << one.callback;
    // None of these callbacks may lead to a request, not even those that carry a code.
    EXPECT_TRUE(transport.sent.empty()) << one.callback;
  }
}

TEST(Account, TokenExchangeFailures) {
  struct Case {
    std::uint16_t status;
    std::string body;
    WebTrouble trouble;
  };
  // An empty access token is refused like a missing one, whereas an empty code in the callback is
  // accepted above.
  for (const Case& one : std::vector<Case>{
           {400, R"({"error":"invalid_grant"})", WebTrouble{WebTrouble::Failed{400}}},
           {200, R"({"access_token":""})", WebTrouble::unreadable("a token answer without its token")},
           {200, "", WebTrouble::unreadable("not JSON: the answer is not one well-formed JSON value")},
       }) {
    ScriptedTransport transport;
    RecordedPause pause;
    transport.then(one.status, one.body);
    const WebAccountOutcome outcome = finish_with(a_start(), "?state=st4te&code=c", 0, transport, pause);
    EXPECT_EQ(outcome.trouble, one.trouble) << one.body;
    EXPECT_EQ(outcome.account, std::nullopt);
  }
}

TEST(Account, RenewsWhenTheEndIsNearOrWhenAsked) {
  // Keys out of order and one unknown key: the canonical form sorts the keys and drops "extra".
  // The end at 1121 lies 121 seconds after the first call's now and 120 after the second's, one on
  // each side of the limit.
  const std::string kept =
      R"({"refresh_token":"RT","extra":1,"client_id":"c","access_token":"AT","expires_at":1121})";
  const std::string canonical =
      R"({"access_token":"AT","client_id":"c","expires_at":1121,"refresh_token":"RT"})";
  {
    ScriptedTransport transport;
    RecordedPause pause;
    EXPECT_EQ(refresh_with("bdgest", kept, 1000, false, transport, pause).account, canonical)
        << "121 seconds left: not due, written again in canonical form";
    EXPECT_TRUE(transport.sent.empty());
  }
  {
    ScriptedTransport transport;
    RecordedPause pause;
    transport.then(200, R"({"access_token":"AT2","expires_in":60})");
    // The new end is counted from now, 1001 + 60 = 1061, and not from the old end.
    const WebAccountOutcome renewed = refresh_with("bdgest", kept, 1001, false, transport, pause);
    EXPECT_EQ(renewed.account,
              R"({"access_token":"AT2","client_id":"c","expires_at":1061,"refresh_token":"RT"})")
        << "120 seconds left: due, and the old refresh token is kept";
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(
        transport.sent[0].body,
        "grant_type=refresh_token&refresh_token=RT&client_id=c&resource=https%3A%2F%2Fapi.bdgest.com%2Fmcp");
  }
  // With no known end the account is not due by itself, so it is renewed only when forced.
  const std::string endless =
      R"({"access_token":"AT","client_id":"c","expires_at":null,"refresh_token":"RT"})";
  // Long past its end but without a refresh token: nothing can be asked, so the key counts as
  // refused and no request goes out.
  const std::string without_refresh = R"({"access_token":"AT","client_id":"c","expires_at":10})";
  struct Case {
    std::string account;
    bool force;
    std::optional<std::uint16_t> status;
    std::optional<WebTrouble> trouble;
  };
  const WebTrouble refused{WebTrouble::KeyRefused{}};
  // When a renewal is answered with 400 or 401 the key is refused, which calls for a new link;
  // another status such as 402 stays a plain failure with its number. A text that is no account is
  // refused before any request, even when forced.
  for (const Case& one : std::vector<Case>{
           {endless, false, std::nullopt, std::nullopt},
           {without_refresh, false, std::nullopt, refused},
           {"not an account", true, std::nullopt, refused},
           {endless, true, 401, refused},
           {endless, true, 400, refused},
           {endless, true, 402, WebTrouble{WebTrouble::Failed{402}}},
       }) {
    ScriptedTransport transport;
    RecordedPause pause;
    // Without a status nothing is queued, and the count below checks that nothing was sent.
    if (one.status) transport.then(*one.status, "{}");
    const WebAccountOutcome outcome = refresh_with("bdgest", one.account, 1000, one.force, transport, pause);
    EXPECT_EQ(outcome.trouble, one.trouble) << one.account;
    EXPECT_EQ(transport.sent.size(), one.status ? 1u : 0u) << one.account;
    if (!one.trouble) {
      EXPECT_EQ(outcome.account, endless);
    }
  }
}

TEST(Account, UnlinkRevokesWhatItCan) {
  ScriptedTransport transport;
  RecordedPause pause;
  // The first revocation is answered with 500, and the later calls go on regardless.
  transport.then(500);
  unlink_with("bdgest", R"({"access_token":"AT","client_id":"c","refresh_token":"R T"})", transport, pause);
  unlink_with("bdgest", R"({"access_token":"AT","client_id":"c"})", transport, pause);
  unlink_with("bdgest", "a pasted token", transport, pause);
  unlink_with("tmdb", R"({"access_token":"AT","client_id":"c"})", transport, pause);
  // Two requests for four calls: the pasted token is no account and tmdb has no account server, so
  // neither sends anything. With a refresh token that one is revoked, otherwise the access token.
  ASSERT_EQ(transport.sent.size(), 2u);
  EXPECT_EQ(transport.sent[0].url, std::string(kOnline) + "/oauth/revoke");
  EXPECT_EQ(transport.sent[0].body, "token=R%20T&token_type_hint=refresh_token&client_id=c");
  EXPECT_EQ(transport.sent[0].headers.size(), 2u) << "the sender's name and the form's type, no Accept";
  EXPECT_EQ(transport.sent[1].body, "token=AT&token_type_hint=access_token&client_id=c");
}

TEST(Account, AccessTokenOfAKey) {
  // A key counts as an account only with its client_id; any other text is taken whole as the
  // token, trimmed at both ends, even if it is a JSON object as in the third line.
  EXPECT_EQ(access_token(R"({"access_token":"AT","client_id":"c"})"), "AT");
  EXPECT_EQ(access_token(" \n tok3n \n"), "tok3n");
  EXPECT_EQ(access_token(R"( {"access_token":"AT"} )"), R"({"access_token":"AT"})");
  // An end that is not a whole number and an empty refresh token are both read as absent, without
  // refusing the account.
  EXPECT_EQ(Account::read(R"({"access_token":"AT","client_id":"c","expires_at":1.5,"refresh_token":""})"),
            (Account{"c", "AT", std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace quillex::connectors::account
