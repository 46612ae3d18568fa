// The local account service through its contract: each path's answers to a signed-in device, hostile bodies
// refused with nothing stored, journals shared by two devices of one account, and the test hooks.

#include "account_service.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuillexCore/testing/account_service_peer.hpp"
#include "images/names.hpp"
#include "journal/content_digest.hpp"
#include "json/reader.hpp"

namespace quillex::account_service {
namespace {

using core_services::testing::AccountServicePeer;

constexpr const char* kImage = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string device_body(const std::string& id) {
  return R"({"id":")" + id + R"(","name":"Desk","platform":"linux"})";
}

std::string sign_up_body(const std::string& email, const std::string& password, const std::string& device) {
  return R"({"email":")" + email + R"(","password":")" + password + R"(","lang":"en","device":)" +
         device_body(device) + R"(,"marketingConsent":false})";
}

std::string code_of(const boundary::WebResponse& answer) {
  const auto read = json::parse(answer.body);
  const json::Read* error = read ? read->get("error") : nullptr;
  const json::Read* code = error ? error->get("code") : nullptr;
  return code && code->as_string() ? *code->as_string() : std::string();
}

std::string text_member(const boundary::WebResponse& answer, const std::string& key) {
  const auto read = json::parse(answer.body);
  const json::Read* member = read ? read->get(key) : nullptr;
  return member && member->as_string() ? *member->as_string() : std::string();
}

class AccountServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.ready()) << service.failure();
    const auto made =
        service.send("POST", "signup", sign_up_body("ann@example.org", "tangerine tree", "desk-1"));
    ASSERT_EQ(made.status, 200) << made.body;
    token = text_member(made, "token");
    ASSERT_EQ(token.size(), 64u);
  }

  std::vector<boundary::WebHeader> signed_in() const { return {{"Authorization", "Bearer " + token}}; }

  std::vector<boundary::WebHeader> digest_of(const std::string& body) const {
    auto headers = signed_in();
    headers.push_back({"Content-Digest", journal::content_digest::header(body)});
    return headers;
  }

  AccountServicePeer service;
  std::string token;
};

TEST_F(AccountServiceTest, EachPathAnswersItsStatusAndCode) {
  struct Case {
    const char* method;
    std::string path;
    std::string body;
    bool with_session;
    int status;
    const char* code;
  };
  const std::vector<Case> cases{
      {"POST", "signup", sign_up_body("ANN@example.org", "another tree", "desk-2"), false, 409,
       "account_exists"},
      {"POST", "signup", sign_up_body("bob@example.org", "short", "desk-2"), false, 400, "password_invalid"},
      {"POST", "signup", sign_up_body("bob@example.org", "Password2024", "desk-2"), false, 400,
       "password_common"},
      {"POST", "signup", sign_up_body("bob@example.org", "bob@example.org", "desk-2"), false, 400,
       "password_common"},
      {"POST", "auth/login",
       R"({"email":"ann@example.org","password":"wrong one","device":)" + device_body("d-2") + "}", false,
       401, "credentials_invalid"},
      {"POST", "auth/login",
       R"({"email":"nobody@example.org","password":"tangerine tree","device":)" + device_body("d-2") + "}",
       false, 401, "credentials_invalid"},
      {"POST", "auth/forgot/code", R"({"email":"nobody@example.org"})", false, 204, ""},
      {"POST", "auth/forgot/verify", R"({"email":"ann@example.org","code":"123456"})", false, 400,
       "code_invalid"},
      {"POST", "auth/forgot",
       R"({"email":"ann@example.org","code":"123456","password":"new tangerine","device":)" +
           device_body("d-2") + "}",
       false, 400, "code_invalid"},
      {"GET", "account", "", false, 401, "unauthenticated"},
      {"GET", "devices", "", false, 401, "unauthenticated"},
      {"GET", "journals", "", false, 401, "unauthenticated"},
      {"GET", "account", "", true, 200, ""},
      {"GET", "devices", "", true, 200, ""},
      {"DELETE", "devices/no-such-device", "", true, 404, "device_not_found"},
      {"POST", "account/password", R"({"current":"wrong one","password":"new tangerine"})", true, 401,
       "credentials_invalid"},
      {"POST", "account/password", R"({"current":"tangerine tree","password":"short"})", true, 400,
       "password_invalid"},
      {"POST", "account/email/code", R"({"email":"ann@example.org","password":"tangerine tree"})", true, 409,
       "email_taken"},
      {"POST", "account/email/code", R"({"email":"new@example.org","password":"wrong one"})", true, 401,
       "credentials_invalid"},
      {"POST", "account/email", R"({"email":"new@example.org","code":"123456"})", true, 400, "code_invalid"},
      {"POST", "account/delete", R"({"code":"123456"})", true, 400, "code_invalid"},
      {"GET", "nowhere", "", true, 404, "not_found"},
      {"GET", "journals", "", true, 200, ""},
      {"GET", "journals/not-a-journal", "", true, 400, "bad_request"},
      {"GET", "journals/meta?after=x", "", true, 400, "bad_request"},
      {"GET", "journals/meta?after=0", "", true, 200, ""},
      {"GET", "journals/meta/snapshot", "", true, 204, ""},
      {"GET", "journals/meta/days/2026-1-01", "", true, 400, "bad_request"},
      {"GET", "journals/meta/days/2026-01-01", "", true, 404, "not_found"},
      {"GET", "journals/meta/snapshots/0/parts/0", "", true, 400, "bad_request"},
      {"GET", std::string("images/") + kImage + "/large", "", true, 404, "not_found"},
      {"GET", std::string("images/") + kImage + "/medium", "", true, 404, "not_found"},
      {"POST", "images/missing", std::string(R"({"images":[")") + kImage + R"("]})", true, 200, ""},
      {"POST", "images/missing", R"({"images":["not a name"]})", true, 400, "bad_request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    std::vector<boundary::WebHeader> headers =
        c.with_session ? signed_in() : std::vector<boundary::WebHeader>{};
    if (!c.body.empty()) headers.push_back({"Content-Type", "application/json"});
    const auto answer = service.send(c.method, c.path, c.body, headers);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(code_of(answer), c.code);
  }
  // The account and its one device, as a signed-in device reads them.
  const auto devices = service.send("GET", "devices", "", signed_in());
  EXPECT_NE(devices.body.find(R"("current":true,"id":"desk-1")"), std::string::npos) << devices.body;
  const auto account = service.send("GET", "account", "", signed_in());
  EXPECT_EQ(text_member(account, "email"), "ann@example.org");
  EXPECT_NE(account.body.find(R"("deviceOverLimit":false)"), std::string::npos) << account.body;
}

TEST_F(AccountServiceTest, HostileBodiesAreRefusedWith400AndNothingIsStored) {
  const std::string huge = R"({"email":")" + std::string(1 << 20, 'a') + R"(@example.org"})";
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Bodies that no path takes, and bodies that only a sign-up's shape makes wrong.
  const std::vector<std::string> unreadable{"",
                                            "not json",
                                            R"({"email":"eve@example.org","password":"tangerine tree")",
                                            "[]",
                                            "5",
                                            huge,
                                            deep,
                                            "{\"email\":\"eve@example.org\xff\"}"};
  const std::vector<std::string> mistyped{
      R"({"email":5,"password":"tangerine tree","lang":"en","device":{"id":"eve-1","name":"E","platform":"linux"},"marketingConsent":false})",
      R"({"email":"eve@example.org","password":"tangerine tree","lang":"en","device":"eve-1","marketingConsent":false})",
      R"({"email":"eve@example.org","password":"tangerine tree","lang":"en","device":{"id":"eve-1","name":"E","platform":"linux"},"marketingConsent":"no"})",
      R"({"email":"eve@example.org","password":"tangerine tree","lang":"en","device":{"id":"-bad","name":"E","platform":"linux"},"marketingConsent":false})",
      R"({"email":"eve@example.org","password":"tangerine tree","lang":"en","device":{"id":"eve-1","name":"E","platform":"amiga"},"marketingConsent":false})",
      R"({"email":"eve@example.org","password":["tangerine tree"],"lang":"en","device":{"id":"eve-1","name":"E","platform":"linux"},"marketingConsent":false})",
  };
  const std::vector<std::pair<std::string, bool>> paths{
      {"signup", false},       {"auth/login", false},      {"auth/forgot/code", false},
      {"auth/forgot", false},  {"account/password", true}, {"account/email/code", true},
      {"account/email", true}, {"account/delete", true},   {"journals/meta/snapshots", true},
      {"images/missing", true}};
  const auto expect_refused = [&](const std::string& path, bool with_session, const std::string& body) {
    SCOPED_TRACE(path + " with " + body.substr(0, 60));
    const auto answer =
        service.send("POST", path, body, with_session ? signed_in() : std::vector<boundary::WebHeader>{});
    EXPECT_EQ(answer.status, 400) << answer.body.substr(0, 200);
    EXPECT_EQ(code_of(answer), "bad_request");
  };
  for (const auto& [path, with_session] : paths) {
    for (const std::string& body : unreadable) expect_refused(path, with_session, body);
  }
  for (const std::string& body : mistyped) expect_refused("signup", false, body);
  expect_refused("auth/login", false,
                 R"({"email":"ann@example.org","password":"tangerine tree","device":{"id":"x"}})");
  expect_refused("journals/meta/snapshots", true, R"({"seq":"1","epoch":1,"parts":1,"digest":"x"})");
  expect_refused("journals/meta/snapshots", true, R"({"seq":1.5,"epoch":1,"parts":1,"digest":"x"})");
  expect_refused("account/delete", true, R"({"code":"12345a"})");
  // Nothing came of them: no account for the address they named, the password and journals unchanged.
  EXPECT_EQ(service.send("POST", "signup", sign_up_body("eve@example.org", "tangerine tree", "eve-1")).status,
            200);
  const auto again = service.send(
      "POST", "auth/login",
      R"({"email":"ann@example.org","password":"tangerine tree","device":)" + device_body("desk-1") + "}");
  ASSERT_EQ(again.status, 200);
  // Signing in again from a device ends its earlier session.
  EXPECT_EQ(code_of(service.send("GET", "journals", "", signed_in())), "unauthenticated");
  token = text_member(again, "token");
  EXPECT_EQ(service.send("GET", "journals", "", signed_in()).body, R"({"journals":[]})");
  // A body beyond what the service reads at all is refused before it is read.
  const auto oversized = service.send("POST", "signup", std::string(10 << 20, ' '));
  EXPECT_GE(oversized.status, 400);
  EXPECT_LT(oversized.status, 500);
}

TEST_F(AccountServiceTest, TwoDevicesOfOneAccountShareItsJournalsSnapshotsAndImages) {
  const auto second = service.send(
      "POST", "auth/login",
      R"({"email":"ann@example.org","password":"tangerine tree","device":)" + device_body("laptop-2") + "}");
  ASSERT_EQ(second.status, 200) << second.body;
  const std::string laptop = "Bearer " + text_member(second, "token");

  const std::string batch = "deflated batch bytes";
  auto wrong = digest_of(batch);
  wrong.back().value = journal::content_digest::header("other bytes");
  EXPECT_EQ(code_of(service.send("POST", "journals/meta", batch, wrong)), "digest_mismatch");
  const auto appended = service.send("POST", "journals/meta", batch, digest_of(batch));
  ASSERT_EQ(appended.status, 200) << appended.body;
  EXPECT_EQ(appended.body, R"({"seq":1})");

  const auto page = service.send("GET", "journals/meta?after=0", "", {{"Authorization", laptop}});
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find(R"("data":")" + journal::content_digest::base64(batch) +
                           R"(","deviceId":"desk-1","seq":1)"),
            std::string::npos)
      << page.body;
  EXPECT_NE(page.body.find(R"("head":1)"), std::string::npos);

  const std::string part = "snapshot part";
  const auto put = service.send("PUT", "journals/meta/snapshots/1/parts/0", part, digest_of(part));
  EXPECT_EQ(put.status, 204) << put.body;
  const auto part_digest = journal::content_digest::sha256(part);
  const std::string commit =
      R"({"digest":")" +
      journal::content_digest::sha256_base64(std::string(part_digest.begin(), part_digest.end())) +
      R"(","epoch":1,"parts":1,"seq":1,"skipped":[]})";
  const auto committed = service.send("POST", "journals/meta/snapshots", commit, signed_in());
  EXPECT_EQ(committed.status, 204) << committed.body;
  EXPECT_EQ(service.send("GET", "journals/meta/snapshot", "", {{"Authorization", laptop}}).body,
            R"({"epoch":1,"parts":1,"seq":1})");
  const auto read_part =
      service.send("GET", "journals/meta/snapshots/1/parts/0", "", {{"Authorization", laptop}});
  EXPECT_EQ(read_part.status, 200);
  EXPECT_EQ(read_part.body, part);

  const std::string large(1000, 'j');
  const std::string name = images::name_of(large);
  EXPECT_EQ(service.send("PUT", "images/" + name + "/large", large, digest_of(large)).status, 204);
  const auto image = service.send("GET", "images/" + name + "/large", "", {{"Authorization", laptop}});
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.body, large);
  const auto missing =
      service.send("POST", "images/missing", R"({"images":[")" + name + R"("]})", signed_in());
  EXPECT_EQ(missing.body, R"({"large":[],"thumbnail":[")" + name + R"("]})");
}

// A request sent as libcurl sends a method it is not told has a body: no Content-Length, no
// Transfer-Encoding. The status and body of its answer; status 0 when none came.
std::pair<long, std::string> sent_without_length(const AccountServicePeer& service, const std::string& method,
                                                 const std::string& path,
                                                 const std::vector<boundary::WebHeader>& headers) {
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  curl_slist* list = nullptr;
  for (const auto& header : headers)
    list = curl_slist_append(list, (header.name + ": " + header.value).c_str());
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> owned(list, &curl_slist_free_all);
  const std::string url = service.base_url() + "/" + path;
  const std::string authority = service.authority_file().string();
  std::string body;
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_CAINFO, authority.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(
      handle.get(), CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* into) {
        static_cast<std::string*>(into)->append(data, size * count);
        return size * count;
      });
  long status = 0;
  if (curl_easy_perform(handle.get()) == CURLE_OK)
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  return {status, body};
}

TEST_F(AccountServiceTest, ARequestThatAnnouncesNoLengthHasAnEmptyBody) {
  const std::string batch = "deflated batch bytes";
  ASSERT_EQ(service.send("POST", "journals/meta", batch, digest_of(batch)).status, 200);
  // Read as an empty body at once, not waited for until the connection closes and then refused as unread.
  struct Case {
    const char* method;
    std::string path;
    std::vector<boundary::WebHeader> headers;
    long status;
    std::string code;
  };
  const std::vector<Case> cases{
      {"PUT", "journals/meta/snapshots/1/images/0", digest_of(""), 204, ""},
      {"POST", "auth/forgot/code", {}, 400, "bad_request"},
      {"PATCH", "journals/meta", signed_in(), 404, "not_found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const auto [status, body] = sent_without_length(service, c.method, c.path, c.headers);
    EXPECT_EQ(status, c.status) << body;
    EXPECT_EQ(code_of({static_cast<std::uint16_t>(status), {}, body}), c.code);
    EXPECT_EQ(body.find("the request cannot be read"), std::string::npos) << body;
  }
}

TEST_F(AccountServiceTest, HooksReadTheMailedCodeFailOrCutRequestsAndMoveTheClock) {
  EXPECT_EQ(service.send("POST", "auth/forgot/code", R"({"email":"Ann@Example.org"})").status, 204);
  const std::optional<std::string> code = service.last_code("ann@example.org");
  ASSERT_TRUE(code);
  EXPECT_EQ(code->size(), 6u);
  const std::string verify = R"({"email":"ann@example.org","code":")" + *code + R"("})";

  ASSERT_TRUE(service.fail_next(1, 429, 7));
  const auto limited = service.send("POST", "auth/forgot/verify", verify);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(code_of(limited), "rate_limited");
  EXPECT_TRUE(std::any_of(limited.headers.begin(), limited.headers.end(), [](const auto& header) {
    return header.name == "Retry-After" && header.value == "7";
  }));
  EXPECT_EQ(service.send("POST", "auth/forgot/verify", verify).status, 204);

  // A cut answer stops after its head: no answer reaches the client, and only paths below the prefix are cut.
  ASSERT_TRUE(service.cut_next(1, "account"));
  EXPECT_EQ(service.send("GET", "devices", {}, signed_in()).status, 200);
  EXPECT_EQ(service.send("GET", "account", {}, signed_in()).status, 0);
  EXPECT_EQ(service.send("GET", "account", {}, signed_in()).status, 200);

  // Ten minutes on, the code has expired.
  ASSERT_TRUE(service.advance(601));
  EXPECT_EQ(code_of(service.send("POST", "auth/forgot/verify", verify)), "code_expired");
}

TEST(AccountServiceStateFile, AccountsSessionsAndJournalsOutliveARestart) {
  char pattern[] = "/tmp/quillex-account-state-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::filesystem::path folder = pattern;
  // The folder goes however the test ends.
  const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)> removal(
      &folder, [](const std::filesystem::path* gone) { std::filesystem::remove_all(*gone); });
  const std::string file = (folder / "state.sqlite").string();
  const std::string batch = "first batch";
  const std::string large(500, 'i');
  std::string token;
  {
    AccountServicePeer first({"--store", file});
    ASSERT_TRUE(first.ready()) << first.failure();
    const auto made =
        first.send("POST", "signup", sign_up_body("ann@example.org", "tangerine tree", "desk-1"));
    token = text_member(made, "token");
    const std::vector<boundary::WebHeader> headers{
        {"Authorization", "Bearer " + token}, {"Content-Digest", journal::content_digest::header(batch)}};
    ASSERT_EQ(first.send("POST", "journals/meta", batch, headers).body, R"({"seq":1})");
    const std::vector<boundary::WebHeader> image{{"Authorization", "Bearer " + token},
                                                 {"Content-Digest", journal::content_digest::header(large)}};
    ASSERT_EQ(first.send("PUT", "images/" + images::name_of(large) + "/large", large, image).status, 204);
  }
  {
    AccountServicePeer second({"--store", file});
    ASSERT_TRUE(second.ready()) << second.failure();
    const std::vector<boundary::WebHeader> signed_in{{"Authorization", "Bearer " + token}};
    const auto page = second.send("GET", "journals/meta?after=0", "", signed_in);
    EXPECT_NE(page.body.find(journal::content_digest::base64(batch)), std::string::npos) << page.body;
    EXPECT_EQ(second.send("GET", "images/" + images::name_of(large) + "/large", "", signed_in).body, large);
    const auto laptop = second.send("POST", "auth/login",
                                    R"({"email":"ann@example.org","password":"tangerine tree","device":)" +
                                        device_body("laptop-2") + "}");
    ASSERT_EQ(laptop.status, 200) << laptop.body;
    const std::string next = "second batch";
    EXPECT_EQ(second
                  .send("POST", "journals/meta", next,
                        {{"Authorization", "Bearer " + text_member(laptop, "token")},
                         {"Content-Digest", journal::content_digest::header(next)}})
                  .body,
              R"({"seq":2})");
  }
}

TEST(AccountServiceHooks, AreNotThereUnlessStartedForTests) {
  AccountService plain(std::make_unique<MemoryAccountStore>(), std::make_unique<MemoryJournalStore>(), {});
  const Answer answer = plain.handle(Asked{"GET", "_test/code", {{"email", "ann@example.org"}}, {}, {}});
  EXPECT_EQ(answer.status, 404);
  const Answer fail = plain.handle(Asked{"POST", "_test/fail", {}, {}, R"({"count":5,"status":503})"});
  EXPECT_EQ(fail.status, 404);
  EXPECT_EQ(plain.handle(Asked{"GET", "account", {}, {}, {}}).status, 401);
}

}  // namespace
}  // namespace quillex::account_service
