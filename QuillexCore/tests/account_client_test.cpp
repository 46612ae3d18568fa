// The account service's client: its reading of answers, the requests it writes, and every account operation
// against the local account service over HTTPS, trusted through its test authority only.

#include "QuillexCore/services/account_client.hpp"

#include <gtest/gtest.h>

#include "QuillexCore/testing/account_service_peer.hpp"
#include "QuillexCore/testing/tls_server.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"

namespace quillex::core_services {
namespace {

using testing::AccountServicePeer;

const DeviceRegistration kDesk{"desk-1", "Desk", "linux"};
const DeviceRegistration kLaptop{"laptop-2", "Laptop", "linux"};

// Gives none both for text that is not JSON and for JSON that is not an account, so the tests
// below need not tell them apart.
std::optional<Account> account_of(std::string_view text) {
  const auto read = json::parse(text);
  return read ? read_account(*read) : std::nullopt;
}

// Reading is lenient about members it does not know and strict about those it does: a required
// member that is missing, or a known one of the wrong type, refuses the whole record.
TEST(CloudRecordsTest, AnswersReadWithUnknownMembersAndRefuseMissingOrMistypedOnes) {
  const auto account = account_of(
      R"({"email":"a@b.org","lang":"fr","deviceLimit":3,"createdAt":"2026-01-02T03:04:05Z","images":null,"extra":[1]})");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->device_limit, 3);
  // A null and a missing optional member read the same, as none.
  EXPECT_EQ(account->images, std::nullopt);
  EXPECT_EQ(account->device_over_limit, std::nullopt);
  const auto full = account_of(
      R"({"email":"a@b.org","lang":"fr","deviceLimit":3,"createdAt":"x","appAccountToken":"t","deviceOverLimit":true,)"
      R"("images":{"usedBytes":900,"limitBytes":800,"full":true}})");
  ASSERT_TRUE(full);
  // Use above the limit, 900 of 800 bytes, is passed on as the service gave it and not capped.
  EXPECT_EQ(full->images, (ImagesUse{900, 800, true}));
  // In turn: a missing createdAt, a number given as text, a fraction, a null where text is
  // required, an optional member of the wrong type, an images object without all its members, an
  // array instead of an object, and no JSON.
  for (const char* unreadable :
       {R"({"email":"a@b.org","lang":"fr","deviceLimit":3})",
        R"({"email":"a@b.org","lang":"fr","deviceLimit":"3","createdAt":"x"})",
        R"({"email":"a@b.org","lang":"fr","deviceLimit":3.5,"createdAt":"x"})",
        R"({"email":null,"lang":"fr","deviceLimit":3,"createdAt":"x"})",
        R"({"email":"a@b.org","lang":"fr","deviceLimit":3,"createdAt":"x","appAccountToken":5})",
        R"({"email":"a@b.org","lang":"fr","deviceLimit":3,"createdAt":"x","images":{"usedBytes":1}})", "[]",
        ""}) {
    EXPECT_EQ(account_of(unreadable), std::nullopt) << unreadable;
  }

  const auto device = json::parse(
      R"({"id":"d","name":"n","platform":"linux","createdAt":"c","current":false,"lastSyncAt":null})");
  ASSERT_TRUE(device && read_device(*device));
  EXPECT_EQ(read_device(*device)->last_sync_at, std::nullopt);
  // The canonical form has its keys in order and no spaces, so it can be compared as text. A
  // device that never synced is written without lastSyncAt, not with a null.
  EXPECT_EQ(json::canonical(device_json(*read_device(*device))),
            R"({"createdAt":"c","current":false,"id":"d","name":"n","platform":"linux"})");

  const auto without_message = json::parse(R"({"error":{"code":"device_limit"}})");
  // The body does not carry the HTTP status, so the error read from it has 0. A code alone is
  // enough for an error, while a message without a code is not.
  EXPECT_EQ(read_error_body(*without_message), CloudError::of("device_limit", 0));
  EXPECT_EQ(read_error_body(*json::parse(R"({"error":{"message":"no code"}})")), std::nullopt);
}

TEST(CloudRecordsTest, DetailAndRetryAfter) {
  EXPECT_EQ(CloudError::of("device_limit", 403).detail(), "device_limit (HTTP 403)");
  // Status 0 means no HTTP answer, so detail leaves the status out and gives the message after the
  // code.
  CloudError network = CloudError::of("network", 0);
  network.message = "Could not connect";
  EXPECT_EQ(network.detail(), "network, Could not connect");
  CloudError other = network;
  other.message = "Timeout";
  // Two errors with the same code and status still differ by their message, so the comparisons of
  // whole errors in these tests check it too.
  EXPECT_NE(network, other);
  // Only whole seconds are read. A sign or a leading space is accepted and a negative value is
  // passed through, while a fraction, an HTTP date, an empty text and a number too large for 64
  // bits give none.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> waits{
      {"30", 30},
      {"+12", 12},
      {"-5", -5},
      {" 30", 30},
      {"1.5", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999", std::nullopt}};
  for (const auto& [text, seconds] : waits) EXPECT_EQ(boundary::retry_after_seconds(text), seconds) << text;
}

// The requests as they leave, and odd answers, against a server that answers what the test says.
TEST(AccountClientRequestsTest, BodiesHeadersAndOddAnswers) {
  std::vector<testing::Reply> replies;
  // Each request takes the first reply off the list, so the replies below and the calls after them
  // must stay in the same order and number. The list needs no lock because it is filled before the
  // first call and each call waits for its answer.
  testing::TlsServer server([&](const testing::Received&) {
    testing::Reply reply = replies.front();
    replies.erase(replies.begin());
    return reply;
  });
  testing::TrustingTransport transport(server.authority());
  // The base ends in a slash here and not in the later tests; the targets checked below show that
  // no double slash comes of it.
  const std::string base = "https://127.0.0.1:" + std::to_string(server.port()) + "/v1/";
  const AccountClient anonymous(base, std::nullopt, transport);
  const AccountClient signed_in(base, "secret-token", transport);

  replies = {
      {401, {}, R"({"error":{"code":"credentials_invalid","message":"no"}})"},
      {401, {}, "{}"},
      {204, {}, "ignored"},
      {200, {}, ""},
      {502, {{"Retry-After", "+4"}}, "<html>bad gateway</html>"},
      {429, {{"Retry-After", "30"}}, R"({"error":{"code":"rate_limited","message":"slow down"}})"},
      {403,
       {},
       R"({"error":{"code":"device_limit","devices":[{"id":"d","name":"n","platform":"mac","createdAt":"c","current":false}]}})"},
      {200, {}, "not json"}};
  EXPECT_EQ(anonymous.login("a@b.org", " pass word ", kDesk, std::nullopt).error().code,
            "credentials_invalid");
  // A 401 whose body has no error code becomes "unexpected" and keeps its HTTP status.
  EXPECT_EQ(signed_in.login("a@b.org", "pw", kDesk, std::string("old-1")).error(),
            CloudError::of("unexpected", 401));
  // A 204 is a success whatever its body holds.
  EXPECT_TRUE(signed_in.deletion_code());
  // The status alone does not make a success: a 200 with an empty body is refused for this call.
  EXPECT_EQ(signed_in.remove_device("odd id/1").error(), CloudError::of("unexpected", 200));
  CloudError gateway = CloudError::of("unexpected", 502);
  // The wait comes from the header, so it is kept even when the body is an HTML page from a
  // gateway.
  gateway.retry_after = 4;
  EXPECT_EQ(signed_in.get_account().error(), gateway);
  const CloudError limited = anonymous.forgot_password_code("a@b.org").error();
  EXPECT_EQ(limited.code, "rate_limited");
  EXPECT_EQ(limited.retry_after, 30);
  EXPECT_EQ(limited.message, "slow down");
  const CloudError devices = anonymous.login("a@b.org", "pw", kDesk, std::nullopt).error();
  ASSERT_TRUE(devices.devices);
  EXPECT_EQ(devices.devices->size(), 1u);
  // A 200 that cannot be read as an account is an error too, with the status it came with.
  EXPECT_EQ(signed_in.get_account().error(), CloudError::of("unexpected", 200));

  const std::vector<testing::Received> sent = server.received();
  // One request for each call, so sent[n] belongs to the call that took the reply at index n.
  ASSERT_EQ(sent.size(), 8u);
  // Finds a header whatever the case of its name. The four-iterator std::equal also compares the
  // lengths, so a name that only begins like the wanted one does not match. None means the header
  // was not sent, which an empty value would not.
  const auto header = [](const testing::Received& request,
                         std::string_view name) -> std::optional<std::string> {
    for (const auto& [key, value] : request.headers) {
      if (std::equal(key.begin(), key.end(), name.begin(), name.end(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
        return value;
      }
    }
    return std::nullopt;
  };
  EXPECT_EQ(sent[0].target, "/v1/auth/login");
  // The spaces around the password must arrive untouched, since trimming would change it. With no
  // device to replace, replacesDevice is left out altogether.
  EXPECT_EQ(
      sent[0].body,
      R"({"device":{"id":"desk-1","name":"Desk","platform":"linux"},"email":"a@b.org","password":" pass word "})");
  EXPECT_EQ(header(sent[0], "Authorization"), std::nullopt);
  EXPECT_EQ(header(sent[0], "Content-Type"), "application/json");
  EXPECT_NE(sent[1].body.find(R"("replacesDevice":"old-1")"), std::string::npos);
  // A client that has a token sends it with every kind of call tested here, signing in included.
  EXPECT_EQ(header(sent[1], "Authorization"), "Bearer secret-token");
  EXPECT_EQ(sent[2].method, "POST");
  EXPECT_EQ(sent[2].target, "/v1/account/delete/code");
  // A POST without a body also goes without a Content-Type.
  EXPECT_EQ(sent[2].body, "");
  EXPECT_EQ(header(sent[2], "Content-Type"), std::nullopt);
  EXPECT_EQ(sent[3].method, "DELETE");
  // The slash is escaped as %2F so that the id stays one segment of the path; left as it is, it
  // would name another resource.
  EXPECT_EQ(sent[3].target, "/v1/devices/odd%20id%2F1");
  EXPECT_EQ(sent[4].method, "GET");
  EXPECT_EQ(sent[4].target, "/v1/account");
}

// A readable code decides what the application does, whatever the members beside it: the message is for
// support and the devices for the devices sheet, so either of another type is left out, never the code.
TEST(AccountClientRequestsTest, ARefusalKeepsItsCodeBesideMembersOfAnotherType) {
  // The account request gets a number for its message; any other gets an object where the list of
  // devices belongs.
  testing::TlsServer server([](const testing::Received& request) -> testing::Reply {
    if (request.target == "/v1/account")
      return {401, {{"Retry-After", "5"}}, R"({"error":{"code":"device_removed","message":5}})"};
    return {403, {}, R"({"error":{"code":"device_limit","message":"full","devices":{"id":"d"}}})"};
  });
  testing::TrustingTransport transport(server.authority());
  const std::string base = "https://127.0.0.1:" + std::to_string(server.port()) + "/v1";
  // Expected without a message, so the number must have been dropped while the code, the status
  // and the wait remain.
  CloudError removed = CloudError::of("device_removed", 401);
  removed.retry_after = 5;
  EXPECT_EQ(AccountClient(base, "token", transport).get_account().error(), removed);
  CloudError limit = CloudError::of("device_limit", 403);
  limit.message = "full";
  EXPECT_EQ(AccountClient(base, std::nullopt, transport).login("a@b.org", "pw", kDesk, std::nullopt).error(),
            limit);
}

TEST(AccountClientRequestsTest, NoAnswerIsNetworkWithTheSystemsDescription) {
  testing::TlsServer server([](const testing::Received&) { return testing::Reply{}; });
  // The system's store does not know the test authority: the certificate is refused, nothing is sent.
  CurlWebTransport system_trust;
  const std::string base = "https://127.0.0.1:" + std::to_string(server.port()) + "/v1";
  const CloudError refused = AccountClient(base, std::nullopt, system_trust).get_account().error();
  EXPECT_EQ(refused.code, "network");
  // Zero because the failure came in the handshake, before any HTTP answer.
  EXPECT_EQ(refused.status, 0);
  EXPECT_TRUE(refused.message && !refused.message->empty());
  // The server records a request only after a completed handshake and a full read, so an empty
  // list shows that nothing of the request reached it.
  EXPECT_TRUE(server.received().empty());
}

// GoogleTest makes a new fixture for each test, so each has a service of its own, and accounts or
// codes from one test are not seen by the next.
class AccountClientServiceTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test's body, so a service that did not start is reported once
  // with its reason.
  void SetUp() override { ASSERT_TRUE(service.ready()) << service.failure(); }

  AccountClient anonymous() { return AccountClient(service.base_url(), std::nullopt, service.transport()); }
  AccountClient with(const std::string& token) {
    return AccountClient(service.base_url(), token, service.transport());
  }

  // Signs up on the desk, which therefore takes the first of the two device places. A fatal
  // assertion cannot be used in a function that returns a value, so a failure is noted and an
  // empty session returned.
  Session signed_up(const std::string& email = "ann@example.org",
                    const std::string& password = "tangerine tree") {
    auto session = anonymous().sign_up(email, password, "fr", kDesk, false);
    EXPECT_TRUE(session) << (session ? "" : session.error().detail());
    return session ? *session : Session{};
  }

  // A limit of two lets a test reach it with the desk, the laptop and one more device.
  AccountServicePeer service{{"--device-limit", "2"}};
};

TEST_F(AccountClientServiceTest, SignUpSignInAndAWrongPassword) {
  const Session made = signed_up();
  EXPECT_EQ(made.account.email, "ann@example.org");
  EXPECT_EQ(made.account.lang, "fr");
  EXPECT_EQ(made.account.device_limit, 2);
  EXPECT_TRUE(made.account.app_account_token);
  EXPECT_EQ(made.device.id, "desk-1");
  EXPECT_TRUE(made.device.current);
  // The address alone decides: another password, language and device do not make a second account.
  EXPECT_EQ(anonymous().sign_up("ann@example.org", "another tree", "en", kLaptop, false).error().code,
            "account_exists");

  const auto laptop = anonymous().login("ann@example.org", "tangerine tree", kLaptop, std::nullopt);
  ASSERT_TRUE(laptop);
  // Each device gets a token of its own, while the account token belongs to the account and is the
  // same on both.
  EXPECT_NE(laptop->token, made.token);
  EXPECT_EQ(laptop->account.app_account_token, made.account.app_account_token);

  const CloudError wrong =
      anonymous().login("ann@example.org", "tangerine trees", kLaptop, std::nullopt).error();
  EXPECT_EQ(wrong.code, "credentials_invalid");
  EXPECT_EQ(wrong.status, 401);

  const auto account = with(laptop->token).get_account();
  ASSERT_TRUE(account);
  // Compared with false and not merely tested, because the member must be present; none would fail
  // here.
  EXPECT_EQ(account->device_over_limit, false);
  ASSERT_TRUE(account->images);
  EXPECT_EQ(account->images->used_bytes, 0);
}

TEST_F(AccountClientServiceTest, RateLimitedThenAcceptedAfterRetryAfter) {
  signed_up();
  // Set after the sign-up, which would otherwise take the failure meant for the sign-in.
  ASSERT_TRUE(service.fail_next(1, 429, 1));
  const CloudError limited =
      anonymous().login("ann@example.org", "tangerine tree", kLaptop, std::nullopt).error();
  EXPECT_EQ(limited.code, "rate_limited");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.retry_after, 1);
  // Moves the service on by the wait that the refusal itself named, so the test does not sleep.
  ASSERT_TRUE(service.advance(*limited.retry_after));
  EXPECT_TRUE(anonymous().login("ann@example.org", "tangerine tree", kLaptop, std::nullopt));
}

TEST_F(AccountClientServiceTest, AddressAndPasswordChanges) {
  const Session made = signed_up();
  const AccountClient client = with(made.token);
  EXPECT_EQ(client.email_change_code("new@example.org", "wrong password").error().code,
            "credentials_invalid");
  ASSERT_TRUE(client.email_change_code("new@example.org", "tangerine tree"));
  const std::optional<std::string> code = service.last_code("new@example.org");
  ASSERT_TRUE(code);
  // A code that is wrong for certain: "000000", or "111111" should the real one be "000000". The
  // real code still works afterwards, so one wrong try does not use it up.
  EXPECT_EQ(client.change_email("new@example.org", *code == "000000" ? "111111" : "000000").error().code,
            "code_invalid");
  const auto changed = client.change_email("new@example.org", *code);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->email, "new@example.org");
  // Once the change is made the old address no longer signs in, with the same code as a wrong
  // password.
  EXPECT_EQ(anonymous().login("ann@example.org", "tangerine tree", kLaptop, std::nullopt).error().code,
            "credentials_invalid");

  // The current password is right here, so the refusal is about the new one.
  EXPECT_EQ(client.change_password("tangerine tree", "short").error().code, "password_invalid");
  ASSERT_TRUE(client.change_password("tangerine tree", "clementine grove"));
  // The old password is refused from now on; the device keeps its session.
  EXPECT_EQ(anonymous().login("new@example.org", "tangerine tree", kLaptop, std::nullopt).error().code,
            "credentials_invalid");
  EXPECT_TRUE(anonymous().login("new@example.org", "clementine grove", kLaptop, std::nullopt));
  EXPECT_TRUE(client.get_account());
}

TEST_F(AccountClientServiceTest, DevicesAreListedLimitedAndRemoved) {
  const Session desk = signed_up();
  const auto laptop = anonymous().login("ann@example.org", "tangerine tree", kLaptop, std::nullopt);
  ASSERT_TRUE(laptop);
  const DeviceRegistration phone{"phone-3", "Phone", "android"};
  // The desk and the laptop fill both places, so a third device is refused, and the error carries
  // the two devices from which the user can choose one to replace.
  const CloudError limit =
      anonymous().login("ann@example.org", "tangerine tree", phone, std::nullopt).error();
  EXPECT_EQ(limit.code, "device_limit");
  EXPECT_EQ(limit.status, 403);
  ASSERT_TRUE(limit.devices);
  EXPECT_EQ(limit.devices->size(), 2u);

  const auto listed = with(desk.token).list_devices();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  // Current means the device whose token asks, here the desk; the laptop's own list would mark the
  // laptop.
  EXPECT_TRUE((*listed)[0].current);
  EXPECT_FALSE((*listed)[1].current);

  // Signing in in place of the laptop: the laptop's next call learns it was removed.
  const auto replacing =
      anonymous().login("ann@example.org", "tangerine tree", phone, std::string("laptop-2"));
  ASSERT_TRUE(replacing);
  const CloudError removed = with(laptop->token).get_account().error();
  EXPECT_EQ(removed.code, "device_removed");
  EXPECT_EQ(removed.status, 401);

  EXPECT_TRUE(with(desk.token).remove_device("phone-3"));
  // The phone's token was good until the line above; a removed device is told so, and not just
  // that it is signed out.
  EXPECT_EQ(with(replacing->token).list_devices().error().code, "device_removed");
  EXPECT_EQ(with(desk.token).remove_device("phone-3").error().code, "device_not_found");
  // Desk and laptop made two, the phone took the laptop's place and was then removed, which leaves
  // the desk.
  EXPECT_EQ(with(desk.token).list_devices()->size(), 1u);
}

TEST_F(AccountClientServiceTest, ForgottenPassword) {
  signed_up();
  ASSERT_TRUE(anonymous().forgot_password_code("ann@example.org"));
  const std::optional<std::string> code = service.last_code("ann@example.org");
  ASSERT_TRUE(code);
  EXPECT_EQ(anonymous()
                .verify_password_code("ann@example.org", *code == "000000" ? "111111" : "000000")
                .error()
                .code,
            "code_invalid");
  // Verifying does not use the code up: the reset below needs the same one.
  EXPECT_TRUE(anonymous().verify_password_code("ann@example.org", *code));
  const auto reset = anonymous().reset_password("ann@example.org", *code, "clementine grove", kLaptop);
  ASSERT_TRUE(reset);
  // The reset also signs in the device it was made from, so no separate login follows.
  EXPECT_EQ(reset->device.id, "laptop-2");
  EXPECT_EQ(anonymous().login("ann@example.org", "tangerine tree", kLaptop, std::nullopt).error().code,
            "credentials_invalid");
  // A code serves once.
  EXPECT_EQ(anonymous().reset_password("ann@example.org", *code, "another grove", kLaptop).error().code,
            "code_invalid");
}

TEST_F(AccountClientServiceTest, DeletingTheAccountEndsItsSessions) {
  const Session made = signed_up();
  const AccountClient client = with(made.token);
  ASSERT_TRUE(client.deletion_code());
  const std::optional<std::string> code = service.last_code("ann@example.org");
  ASSERT_TRUE(code);
  ASSERT_TRUE(client.delete_account(*code));
  // Not "device_removed" as for a removed device: with the account gone, the token belongs to
  // nobody.
  EXPECT_EQ(client.get_account().error().code, "unauthenticated");
  // An address without an account is answered like a wrong password, so the answer does not tell
  // the two apart.
  EXPECT_EQ(anonymous().login("ann@example.org", "tangerine tree", kDesk, std::nullopt).error().code,
            "credentials_invalid");
  // The address is free again.
  EXPECT_TRUE(anonymous().sign_up("ann@example.org", "tangerine tree", "en", kDesk, false));
}

}  // namespace
}  // namespace quillex::core_services
