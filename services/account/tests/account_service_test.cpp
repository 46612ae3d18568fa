// The local account service through its contract: each path's answers to a signed-in device, hostile bodies
// refused with nothing stored, journals shared by two devices of one account, and the test hooks; its state
// file across restarts and a full disk; and its connections: its port, requests its HTTP layer cannot read,
// and clients that hold connections without a word.

#include "account_service.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuillexCore/testing/account_service_peer.hpp"
#include "images/names.hpp"
#include "instant/instant.hpp"
#include "journal/content_digest.hpp"
#include "json/reader.hpp"
#include "sqlite_stores.hpp"

namespace quillex::account_service {
namespace {

using core_services::testing::AccountServicePeer;

// 64 hexadecimal digits: a well-formed image name for which the tests store no image.
constexpr const char* kImage = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The id is put between the quotes without escaping, so callers must pass one free of quotes and
// backslashes.
std::string device_body(const std::string& id) {
  return R"({"id":")" + id + R"(","name":"Desk","platform":"linux"})";
}

// A complete sign-up body, so a case that passes one odd value is refused for that value alone.
// Its texts are not escaped either.
std::string sign_up_body(const std::string& email, const std::string& password, const std::string& device) {
  return R"({"email":")" + email + R"(","password":")" + password + R"(","lang":"en","device":)" +
         device_body(device) + R"(,"marketingConsent":false})";
}

// The text at error.code of an answer's body. It is empty when the body is not JSON or has no such
// member, which is why the tables below expect "" for requests that succeed.
std::string code_of(const boundary::WebResponse& answer) {
  const auto read = json::parse(answer.body);
  const json::Read* error = read ? read->get("error") : nullptr;
  const json::Read* code = error ? error->get("code") : nullptr;
  return code && code->as_string() ? *code->as_string() : std::string();
}

// A missing member gives the empty string, so a test that needs a token finds out at its next
// check or request.
std::string text_member(const boundary::WebResponse& answer, const std::string& key) {
  const auto read = json::parse(answer.body);
  const json::Read* member = read ? read->get(key) : nullptr;
  return member && member->as_string() ? *member->as_string() : std::string();
}

// The instant the journals' listing gives as the journal's last change, in milliseconds since 1970.
std::optional<std::int64_t> changed_at(const boundary::WebResponse& listing, const std::string& journal) {
  // Gives nullopt both for a journal that is not listed and for one listed without a changedAt;
  // the test of files without times relies on the second.
  const auto read = json::parse(listing.body);
  const json::Read* journals = read ? read->get("journals") : nullptr;
  const json::Read::Array* items = journals ? journals->as_array() : nullptr;
  // The conditional yields an array of its own, empty when there is no listing, and the loop keeps
  // it alive to its end.
  for (const json::Read& item : items ? *items : json::Read::Array{}) {
    const json::Read* id = item.get("id");
    const json::Read* at = item.get("changedAt");
    if (id && id->as_string() && *id->as_string() == journal && at && at->as_string())
      return instant::of_contract(*at->as_string());
  }
  return std::nullopt;
}

// A folder of the test's own, removed with what it holds when it goes.
class TemporaryFolder {
 public:
  // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and not a
  // literal's pointer. If it fails, folder_ stays empty and the destructor removes nothing.
  TemporaryFolder() {
    char pattern[] = "/tmp/quillex-account-test-XXXXXX";
    if (mkdtemp(pattern)) folder_ = pattern;
  }
  ~TemporaryFolder() {
    // With an error code given, remove_all reports a failure here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  // Two copies would both remove the one folder, the first while the second is still in use.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

 private:
  std::filesystem::path folder_;
};

// A disk of half a megabyte (a tmpfs on a temporary folder), unmounted when it goes; none where this system
// does not let the test mount one.
class SmallDisk {
 public:
  // Mounting usually needs privileges. A refusal is not an error of the test: its text is kept for
  // the skip message, and errno is read straight after the call that set it.
  SmallDisk() {
    if (mount("tmpfs", folder_.folder().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k,mode=0700") == 0) {
      mounted_ = true;
    } else {
      refusal_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    // MNT_DETACH takes the mount away even while a file on it is open. This body runs before
    // folder_ is destroyed, so the folder is an ordinary one again when it is removed.
    if (mounted_) umount2(folder_.folder().c_str(), MNT_DETACH);
  }

  bool mounted() const { return mounted_; }
  const std::string& refusal() const { return refusal_; }
  std::string path(const std::string& name) const { return folder_.path(name); }

  // A file takes all the room that is left.
  bool fill() {
    const int descriptor = open(path("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) return false;
    const std::string block(4096, 'f');
    // A short write still returns more than 0 and the loop goes on, so the last block may fill a
    // partial remainder. The loop ends when nothing more can be written.
    while (write(descriptor, block.data(), block.size()) > 0) {
    }
    // errno is read before close, which could change it. A write that stopped for another reason
    // makes the result false.
    const bool full = errno == ENOSPC;
    close(descriptor);
    return full;
  }
  // The descriptor was closed in fill, so removing the name gives the blocks back at once.
  void free() { std::filesystem::remove(path("filler")); }

 private:
  TemporaryFolder folder_;
  bool mounted_ = false;
  std::string refusal_;
};

class AccountServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test runs against a
    // service that did not start.
    ASSERT_TRUE(service.ready()) << service.failure();
    const auto made =
        service.send("POST", "signup", sign_up_body("ann@example.org", "tangerine tree", "desk-1"));
    ASSERT_EQ(made.status, 200) << made.body;
    token = text_member(made, "token");
    // A token is 32 random bytes in hexadecimal, hence 64 characters; an empty string from
    // text_member is caught here too.
    ASSERT_EQ(token.size(), 64u);
  }

  // Built from token at each call, so a test that signs in again and replaces token gets the new
  // session from then on.
  std::vector<boundary::WebHeader> signed_in() const { return {{"Authorization", "Bearer " + token}}; }

  // The digest is the last header; the test of a wrong digest changes it through back().
  std::vector<boundary::WebHeader> digest_of(const std::string& body) const {
    auto headers = signed_in();
    headers.push_back({"Content-Digest", journal::content_digest::header(body)});
    return headers;
  }

  AccountServicePeer service;
  std::string token;
};

// The requests run one after another against the same service, so no case may change what a later
// one expects: the refused ones leave ann's account and password as they were.
TEST_F(AccountServiceTest, EachPathAnswersItsStatusAndCode) {
  // An empty code means that the answer carries no error, as for the 200 and 204 rows.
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
    // The header goes only with requests that have a body, so the GET and DELETE rows are sent
    // without one.
    if (!c.body.empty()) headers.push_back({"Content-Type", "application/json"});
    const auto answer = service.send(c.method, c.path, c.body, headers);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(code_of(answer), c.code);
  }
  // The account and its one device, as a signed-in device reads them.
  const auto devices = service.send("GET", "devices", "", signed_in());
  // The check looks for two neighbouring members in the raw text, so it depends on the service
  // writing members in sorted order without spaces.
  EXPECT_NE(devices.body.find(R"("current":true,"id":"desk-1")"), std::string::npos) << devices.body;
  const auto account = service.send("GET", "account", "", signed_in());
  EXPECT_EQ(text_member(account, "email"), "ann@example.org");
  EXPECT_NE(account.body.find(R"("deviceOverLimit":false)"), std::string::npos) << account.body;
}

// Sends each unreadable body to ten paths, then bodies wrong in one place to the path whose shape
// they break, and finally shows through ordinary requests that the state is as before.
TEST_F(AccountServiceTest, HostileBodiesAreRefusedWith400AndNothingIsStored) {
  // 1 << 20 is 1,048,576 letters, far over the 65,536 bytes a JSON body may have, in a text that
  // is otherwise well-formed JSON.
  const std::string huge = R"({"email":")" + std::string(1 << 20, 'a') + R"(@example.org"})";
  // 200,000 bytes of brackets: too long as well as nested 100,000 deep. The service has to answer
  // 400 and go on serving.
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
  // Each of these differs from a good sign-up in one member: the address is a number, the device a
  // text, the consent a text, the device id starts with a dash, the platform is unknown, or the
  // password is an array. All name eve, so that her sign-up further down would meet an account if
  // one of them had been stored.
  const std::vector<std::string> mistyped{
      R"({"email":5,"password":"tangerine tree","lang":"en","device":{"id":"eve-1","name":"E","platform":"linux"},"marketingConsent":false})",
      R"({"email":"eve@example.org","password":"tangerine tree","lang":"en","device":"eve-1","marketingConsent":false})",
      R"({"email":"eve@example.org","password":"tangerine tree","lang":"en","device":{"id":"eve-1","name":"E","platform":"linux"},"marketingConsent":"no"})",
      R"({"email":"eve@example.org","password":"tangerine tree","lang":"en","device":{"id":"-bad","name":"E","platform":"linux"},"marketingConsent":false})",
      R"({"email":"eve@example.org","password":"tangerine tree","lang":"en","device":{"id":"eve-1","name":"E","platform":"amiga"},"marketingConsent":false})",
      R"({"email":"eve@example.org","password":["tangerine tree"],"lang":"en","device":{"id":"eve-1","name":"E","platform":"linux"},"marketingConsent":false})",
  };
  // The flag says that the path wants a session. It is sent for those paths, so that the body and
  // not a missing session decides the answer.
  const std::vector<std::pair<std::string, bool>> paths{
      {"signup", false},       {"auth/login", false},      {"auth/forgot/code", false},
      {"auth/forgot", false},  {"account/password", true}, {"account/email/code", true},
      {"account/email", true}, {"account/delete", true},   {"journals/meta/snapshots", true},
      {"images/missing", true}};
  const auto expect_refused = [&](const std::string& path, bool with_session, const std::string& body) {
    // Cut to 60 bytes because some of the bodies run to a megabyte, which would drown a failure's
    // message.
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
  // The device lacks its name and platform, though the address and password are right: a partial
  // device must not sign in.
  expect_refused("auth/login", false,
                 R"({"email":"ann@example.org","password":"tangerine tree","device":{"id":"x"}})");
  // The sequence number as a text and, in the next request, as a fraction: neither may be rounded
  // or converted into 1.
  expect_refused("journals/meta/snapshots", true, R"({"seq":"1","epoch":1,"parts":1,"digest":"x"})");
  expect_refused("journals/meta/snapshots", true, R"({"seq":1.5,"epoch":1,"parts":1,"digest":"x"})");
  // Six characters, but the last is not a digit, so this is a malformed body and not a wrong code:
  // bad_request instead of code_invalid.
  expect_refused("account/delete", true, R"({"code":"12345a"})");
  // Nothing came of them: no account for the address they named, the password and journals unchanged.
  EXPECT_EQ(service.send("POST", "signup", sign_up_body("eve@example.org", "tangerine tree", "eve-1")).status,
            200);
  // Signs in with the first password from the same device, which shows that the bodies sent to
  // account/password and the other account paths changed nothing.
  const auto again = service.send(
      "POST", "auth/login",
      R"({"email":"ann@example.org","password":"tangerine tree","device":)" + device_body("desk-1") + "}");
  ASSERT_EQ(again.status, 200);
  // Signing in again from a device ends its earlier session.
  EXPECT_EQ(code_of(service.send("GET", "journals", "", signed_in())), "unauthenticated");
  // From here signed_in() sends the new session, as the old one was just shown to be refused.
  token = text_member(again, "token");
  EXPECT_EQ(service.send("GET", "journals", "", signed_in()).body, R"({"journals":[]})");
  // A body beyond what the service reads at all is refused before it is read.
  const auto oversized = service.send("POST", "signup", std::string(10 << 20, ' '));
  // 10 << 20 is 10,485,760 blanks. The check accepts any status from 400 to 499 and does not fix
  // which one.
  EXPECT_GE(oversized.status, 400);
  EXPECT_LT(oversized.status, 500);
}

// Writes from desk-1 and reads from laptop-2 with separate sessions, so whatever the laptop sees
// must have gone through the account's shared state.
TEST_F(AccountServiceTest, TwoDevicesOfOneAccountShareItsJournalsSnapshotsAndImages) {
  const auto second = service.send(
      "POST", "auth/login",
      R"({"email":"ann@example.org","password":"tangerine tree","device":)" + device_body("laptop-2") + "}");
  ASSERT_EQ(second.status, 200) << second.body;
  // This sign-in is from another device, so the session of desk-1 goes on and both tokens are used
  // side by side.
  const std::string laptop = "Bearer " + text_member(second, "token");

  // Plain text will do: the service gives the bytes back in base64, as the page below shows, and
  // the test never inflates them.
  const std::string batch = "deflated batch bytes";
  auto wrong = digest_of(batch);
  // Replaces the digest and leaves the body alone. The refused batch must take no number, which
  // the seq of 1 after it confirms.
  wrong.back().value = journal::content_digest::header("other bytes");
  EXPECT_EQ(code_of(service.send("POST", "journals/meta", batch, wrong)), "digest_mismatch");
  const std::int64_t sent = std::time(nullptr);
  const auto appended = service.send("POST", "journals/meta", batch, digest_of(batch));
  ASSERT_EQ(appended.status, 200) << appended.body;
  EXPECT_EQ(appended.body, R"({"seq":1})");
  // The listing dates the journal by the service's clock when its last batch came.
  const auto changed = changed_at(service.send("GET", "journals", "", {{"Authorization", laptop}}), "meta");
  ASSERT_TRUE(changed);
  // std::time drops the fraction of the second, and the bound allows one second more. A sent of
  // 100 accepts instants from 99,000 ms on.
  EXPECT_GE(*changed, sent * 1000 - 1000);
  EXPECT_LE(*changed, static_cast<std::int64_t>(std::time(nullptr)) * 1000);

  const auto page = service.send("GET", "journals/meta?after=0", "", {{"Authorization", laptop}});
  ASSERT_EQ(page.status, 200);
  // The batch is shown with the device that wrote it, desk-1, although the laptop is the one
  // asking.
  EXPECT_NE(page.body.find(R"("data":")" + journal::content_digest::base64(batch) +
                           R"(","deviceId":"desk-1","seq":1)"),
            std::string::npos)
      << page.body;
  EXPECT_NE(page.body.find(R"("head":1)"), std::string::npos);

  // The parts go up first and the commit follows; the commit is what makes the snapshot visible to
  // the laptop.
  const std::string part = "snapshot part";
  const auto put = service.send("PUT", "journals/meta/snapshots/1/parts/0", part, digest_of(part));
  EXPECT_EQ(put.status, 204) << put.body;
  const auto part_digest = journal::content_digest::sha256(part);
  // The commit's digest is taken over the raw 32 bytes of the part's SHA-256 and not over the part
  // itself, then written in base64.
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

  // The name is computed from the image's bytes, so these same bytes have to be uploaded under it.
  const std::string large(1000, 'j');
  const std::string name = images::name_of(large);
  EXPECT_EQ(service.send("PUT", "images/" + name + "/large", large, digest_of(large)).status, 204);
  const auto image = service.send("GET", "images/" + name + "/large", "", {{"Authorization", laptop}});
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.body, large);
  const auto missing =
      service.send("POST", "images/missing", R"({"images":[")" + name + R"("]})", signed_in());
  // Only the large form was uploaded, so the name is listed as missing among the thumbnails and
  // not among the large images.
  EXPECT_EQ(missing.body, R"({"large":[],"thumbnail":[")" + name + R"("]})");
}

// A request sent as libcurl sends a method it is not told has a body: no Content-Length, no
// Transfer-Encoding. The status and body of its answer; status 0 when none came.
std::pair<long, std::string> sent_without_length(const AccountServicePeer& service, const std::string& method,
                                                 const std::string& path,
                                                 const std::vector<boundary::WebHeader>& headers) {
  // Frees the handle on every way out of the function.
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  curl_slist* list = nullptr;
  for (const auto& header : headers)
    list = curl_slist_append(list, (header.name + ": " + header.value).c_str());
  // Takes the list over once it is complete, since appending to an empty list returns a new head.
  // libcurl does not copy the list, so it must live until the transfer is done.
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> owned(list, &curl_slist_free_all);
  const std::string url = service.base_url() + "/" + path;
  const std::string authority = service.authority_file().string();
  std::string body;
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  // The service's certificate is checked against the authority file that the peer names, not
  // against the system's authorities.
  curl_easy_setopt(handle.get(), CURLOPT_CAINFO, authority.c_str());
  // Changes the method's word alone. libcurl still handles the transfer as a GET without a body,
  // and so sends neither of the two length headers.
  curl_easy_setopt(handle.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, list);
  // A service that waited for a body would hold the request; after 30 seconds the transfer fails
  // and the status stays 0.
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
  // The plus sign turns the lambda into a plain function pointer, which the variadic
  // curl_easy_setopt needs. The callback must return the number of bytes it was given, or libcurl
  // ends the transfer as failed.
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
  // Gives the journal its change number 1, the number named by the snapshot path below.
  ASSERT_EQ(service.send("POST", "journals/meta", batch, digest_of(batch)).status, 200);
  // Read as an empty body at once, not waited for until the connection closes and then refused as unread.
  struct Case {
    const char* method;
    std::string path;
    std::vector<boundary::WebHeader> headers;
    long status;
    std::string code;
  };
  // Three outcomes of an empty body: taken where its digest is that of no bytes, refused as JSON
  // where an object is required, and not looked at where the method has no path.
  const std::vector<Case> cases{
      {"PUT", "journals/meta/snapshots/1/images/0", digest_of(""), 204, ""},
      {"POST", "auth/forgot/code", {}, 400, "bad_request"},
      {"PATCH", "journals/meta", signed_in(), 404, "not_found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const auto [status, body] = sent_without_length(service, c.method, c.path, c.headers);
    EXPECT_EQ(status, c.status) << body;
    // Wraps the status and body as the peer's answer type, so that code_of can read them.
    EXPECT_EQ(code_of({static_cast<std::uint16_t>(status), {}, body}), c.code);
    // The message of a body that could not be read must not appear, even where the status would
    // have been the same 400.
    EXPECT_EQ(body.find("the request cannot be read"), std::string::npos) << body;
  }
}

// The steps depend on one another: the code mailed at the start is verified after the forced
// failure and is still known at the end, when only its age makes it invalid.
TEST_F(AccountServiceTest, HooksReadTheMailedCodeFailOrCutRequestsAndMoveTheClock) {
  // The code is asked for under an address with capitals and then read under the lower-case one,
  // so the service keeps it under the normalized address.
  EXPECT_EQ(service.send("POST", "auth/forgot/code", R"({"email":"Ann@Example.org"})").status, 204);
  const std::optional<std::string> code = service.last_code("ann@example.org");
  ASSERT_TRUE(code);
  EXPECT_EQ(code->size(), 6u);
  const std::string verify = R"({"email":"ann@example.org","code":")" + *code + R"("})";

  // One request is to be answered 429 with 7 seconds to wait; the count of 1 leaves the request
  // after it alone.
  ASSERT_TRUE(service.fail_next(1, 429, 7));
  const auto limited = service.send("POST", "auth/forgot/verify", verify);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(code_of(limited), "rate_limited");
  EXPECT_TRUE(std::any_of(limited.headers.begin(), limited.headers.end(), [](const auto& header) {
    return header.name == "Retry-After" && header.value == "7";
  }));
  // The same code passes now, so the forced failure used nothing up.
  EXPECT_EQ(service.send("POST", "auth/forgot/verify", verify).status, 204);

  // A cut answer stops after its head: no answer reaches the client, and only paths below the prefix are cut.
  ASSERT_TRUE(service.cut_next(1, "account"));
  // devices does not start with the prefix, so it is answered and does not use up the one cut. The
  // first request for account does, and the second is whole again.
  EXPECT_EQ(service.send("GET", "devices", {}, signed_in()).status, 200);
  // The peer reports status 0 when no complete answer came.
  EXPECT_EQ(service.send("GET", "account", {}, signed_in()).status, 0);
  EXPECT_EQ(service.send("GET", "account", {}, signed_in()).status, 200);

  // Ten minutes on, the code has expired.
  ASSERT_TRUE(service.advance(601));
  // 601 seconds is one past the ten minutes. The answer is code_expired and not code_invalid, so
  // neither verifying nor expiring had removed the code.
  EXPECT_EQ(code_of(service.send("POST", "auth/forgot/verify", verify)), "code_expired");
}

// Runs the program twice over one state file; whatever the second run knows must have come from
// that file.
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
  std::optional<std::int64_t> changed;
  {
    // The inner scope ends this service before the second one opens the file.
    AccountServicePeer first({"--store", file});
    ASSERT_TRUE(first.ready()) << first.failure();
    const auto made =
        first.send("POST", "signup", sign_up_body("ann@example.org", "tangerine tree", "desk-1"));
    token = text_member(made, "token");
    const std::vector<boundary::WebHeader> headers{
        {"Authorization", "Bearer " + token}, {"Content-Digest", journal::content_digest::header(batch)}};
    ASSERT_EQ(first.send("POST", "journals/meta", batch, headers).body, R"({"seq":1})");
    // Sends the session header alone, as a GET has no body for a digest. The instant is kept for
    // comparison with what the second run lists.
    changed = changed_at(first.send("GET", "journals", "", {headers[0]}), "meta");
    ASSERT_TRUE(changed);
    const std::vector<boundary::WebHeader> image{{"Authorization", "Bearer " + token},
                                                 {"Content-Digest", journal::content_digest::header(large)}};
    ASSERT_EQ(first.send("PUT", "images/" + images::name_of(large) + "/large", large, image).status, 204);
  }
  {
    AccountServicePeer second({"--store", file});
    ASSERT_TRUE(second.ready()) << second.failure();
    const std::vector<boundary::WebHeader> signed_in{{"Authorization", "Bearer " + token}};
    // Uses the token handed out before the restart, so this also shows that the session was kept.
    const auto page = second.send("GET", "journals/meta?after=0", "", signed_in);
    EXPECT_NE(page.body.find(journal::content_digest::base64(batch)), std::string::npos) << page.body;
    // The time of the batch came back with it.
    EXPECT_EQ(changed_at(second.send("GET", "journals", "", signed_in), "meta"), changed);
    // The upload was kept as a change with its body, and replaying it gives the image's bytes
    // back.
    EXPECT_EQ(second.send("GET", "images/" + images::name_of(large) + "/large", "", signed_in).body, large);
    // Checks the password against the hash read from the file, and adds a second device to the
    // account.
    const auto laptop = second.send("POST", "auth/login",
                                    R"({"email":"ann@example.org","password":"tangerine tree","device":)" +
                                        device_body("laptop-2") + "}");
    ASSERT_EQ(laptop.status, 200) << laptop.body;
    const std::string next = "second batch";
    // The number 2 shows that the replay restored the journal's head: an empty journal would have
    // begun at 1 again.
    EXPECT_EQ(second
                  .send("POST", "journals/meta", next,
                        {{"Authorization", "Bearer " + text_member(laptop, "token")},
                         {"Content-Digest", journal::content_digest::header(next)}})
                  .body,
              R"({"seq":2})");
  }
}

// Covers a real ENOSPC under the whole program: the requests that write fail one by one, room
// returns, and a restart shows what the file holds.
TEST(AccountServiceStateFile, AFullDiskRefusesEachWriteWithAnErrorKeepsNothingOfItAndTheServiceGoesOn) {
  // Declared before the services, so it is destroyed after them and the file system is still
  // mounted while they stop.
  SmallDisk disk;
  // Where mounting is not allowed the test is skipped with the system's reason; the page limit
  // test further down covers refused writes without a mount.
  if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here: " << disk.refusal();
  const std::string file = disk.path("state.sqlite");
  const std::string first = "first batch";
  const std::string refused = "refused batch";
  const std::string second = "second batch";
  const std::string large(2000, 'r');
  const std::string laptop_login =
      R"({"email":"ann@example.org","password":"tangerine tree","device":)" + device_body("laptop-2") + "}";
  std::string token;
  // Takes token by reference, because it is still empty here and is filled in after the sign-up.
  // The digest is added when there is a body.
  const auto signed_in = [&](const std::string& body = {}) {
    std::vector<boundary::WebHeader> headers{{"Authorization", "Bearer " + token}};
    if (!body.empty()) headers.push_back({"Content-Digest", journal::content_digest::header(body)});
    return headers;
  };
  {
    AccountServicePeer service({"--store", file});
    ASSERT_TRUE(service.ready()) << service.failure();
    token = text_member(
        service.send("POST", "signup", sign_up_body("ann@example.org", "tangerine tree", "desk-1")), "token");
    ASSERT_EQ(service.send("POST", "journals/meta", first, signed_in(first)).body, R"({"seq":1})");

    // Filled only now, when the file has its tables, the account and one batch, so it is the later
    // writes that find no room.
    ASSERT_TRUE(disk.fill());
    struct Write {
      const char* what;
      std::string method;
      std::string path;
      std::string body;
      std::vector<boundary::WebHeader> headers;
    };
    // One request for each kind of thing the service stores. The laptop's sign-in is right in
    // every way, so nothing but the disk can refuse it.
    const std::vector<Write> writes{
        {"a sign-up", "POST", "signup", sign_up_body("bob@example.org", "tangerine tree", "bob-1"), {}},
        {"a sign-in of another device", "POST", "auth/login", laptop_login, {}},
        {"a batch", "POST", "journals/meta", refused, signed_in(refused)},
        {"an image", "PUT", "images/" + images::name_of(large) + "/large", large, signed_in(large)},
        {"a new password", "POST", "account/password",
         R"({"current":"tangerine tree","password":"orange grove"})", signed_in()},
    };
    for (const Write& write : writes) {
      SCOPED_TRACE(write.what);
      const auto answer = service.send(write.method, write.path, write.body, write.headers);
      // The client must learn that nothing was kept; a 200 here would let it drop a batch that the
      // service does not have.
      EXPECT_EQ(answer.status, 500) << answer.body;
      EXPECT_EQ(code_of(answer), "internal_error");
    }
    // What only reads is answered still.
    const auto page = service.send("GET", "journals/meta?after=0", "", signed_in());
    EXPECT_EQ(page.status, 200);
    // Still 1: the refused batch, applied in memory before the file refused it, must have been
    // taken out again.
    EXPECT_NE(page.body.find(R"("head":1)"), std::string::npos) << page.body;

    disk.free();
    // The number 2 follows directly on the first batch, so the refused one left no gap and no
    // entry.
    EXPECT_EQ(service.send("POST", "journals/meta", second, signed_in(second)).body, R"({"seq":2})");
  }
  // The file holds what was answered, and nothing of what was refused.
  AccountServicePeer again({"--store", file});
  // The first service ended with its scope, so this one starts from the file alone.
  ASSERT_TRUE(again.ready()) << again.failure();
  const auto page = again.send("GET", "journals/meta?after=0", "", signed_in());
  EXPECT_NE(page.body.find(R"("head":2)"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find(journal::content_digest::base64(second)), std::string::npos);
  // Looks for the refused batch's own bytes, which the head of 2 by itself would not rule out.
  EXPECT_EQ(page.body.find(journal::content_digest::base64(refused)), std::string::npos);
  EXPECT_EQ(again.send("GET", "images/" + images::name_of(large) + "/large", "", signed_in()).status, 404);
  const auto devices = again.send("GET", "devices", "", signed_in());
  EXPECT_EQ(devices.body.find("laptop-2"), std::string::npos) << devices.body;
  const auto bob = again.send(
      "POST", "auth/login",
      R"({"email":"bob@example.org","password":"tangerine tree","device":)" + device_body("bob-1") + "}");
  // The same answer as for an address without an account: bob's refused sign-up left nothing.
  EXPECT_EQ(code_of(bob), "credentials_invalid");
  // The first password still works after the refused change, and the laptop, refused before, can
  // now be added.
  EXPECT_EQ(again.send("POST", "auth/login", laptop_login).status, 200);
}

// The service over the state file at the path as the program makes it, with room for a hundred devices,
// asked in this process.
struct ServiceOnFile {
  // On any failure service stays null, so a test must check it before sending. The database, both
  // stores and the service share the one StateFile, and thereby one connection and one transaction
  // for a request.
  explicit ServiceOnFile(const std::string& path) {
    auto opened = StateFile::open(path);
    auto accounts = opened ? SqliteAccountStore::open(*opened) : std::unexpected(opened.error());
    if (!accounts) return;
    file = *opened;
    service =
        std::make_unique<AccountService>(std::move(*accounts), std::make_unique<SqliteJournalStore>(file),
                                         ServiceOptions{.device_limit = 100}, file);
  }

  boundary::WebResponse send(const std::string& method, const std::string& path, const std::string& body,
                             const std::string& token = {}) {
    Asked asked{method, path, {}, {}, body};
    // These requests skip the HTTP layer and are handed over as already parsed, so the header
    // names are written in lower case.
    if (!token.empty()) asked.headers.emplace("authorization", "Bearer " + token);
    // Adds a digest to any request with a body, so that batches can be sent without building
    // headers; the sign-ups and sign-ins simply carry it along.
    if (!body.empty()) asked.headers.emplace("content-digest", journal::content_digest::header(body));
    const Answer answer = service->handle(asked);
    return boundary::WebResponse{static_cast<std::uint16_t>(answer.status), {}, answer.body};
  }
  boundary::WebResponse login(const std::string& device) {
    return send(
        "POST", "auth/login",
        R"({"email":"ann@example.org","password":"tangerine tree","device":)" + device_body(device) + "}");
  }
  // The ids of the account's devices, as the device signed in with the token lists them.
  std::vector<std::string> devices(const std::string& token) {
    const auto read = json::parse(send("GET", "devices", {}, token).body);
    const json::Read* listed = read ? read->get("devices") : nullptr;
    std::vector<std::string> ids;
    if (!listed || !listed->as_array()) return ids;
    // Keeps the listing's order, which the comparison with the expected ids depends on.
    for (const json::Read& device : *listed->as_array())
      ids.push_back(std::string(*device.get("id")->as_string()));
    return ids;
  }
  bool most_pages(std::int64_t pages) {
    // SQLite then refuses to let the file grow, with the error of a full disk. The limit belongs
    // to the connection, so it must be set through the service's own, and a service opened later
    // does not have it.
    return file->database().execute("PRAGMA max_page_count = " + std::to_string(pages)).has_value();
  }

  std::shared_ptr<StateFile> file;
  std::unique_ptr<AccountService> service;
};

// Makes an older table out of a current one and shows that opening it adds the column without
// losing rows or inventing times.
TEST(AccountServiceStateFile, AFileKeptBeforeTheTimesOfChangesStillOpensAndDatesTheNextBatch) {
  TemporaryFolder folder;
  const std::string path = folder.path("state.sqlite");
  std::string token;
  {
    // The scope closes this service's connection before the table is altered through another.
    ServiceOnFile first(path);
    ASSERT_TRUE(first.service);
    token = text_member(
        first.send("POST", "signup", sign_up_body("ann@example.org", "tangerine tree", "desk-0")), "token");
    ASSERT_EQ(first.send("POST", "journals/meta", "first batch", token).status, 200);
  }
  {
    // The changes as a service of before kept them: without their times.
    auto old = store::sqlite::Database::open(path);
    ASSERT_TRUE(old);
    // The rows stay and only their times go. When the file is next opened, the probe for the
    // column fails and the column is added, empty for the old rows.
    ASSERT_TRUE(old->execute("ALTER TABLE journal_changes DROP COLUMN at"));
  }
  ServiceOnFile again(path);
  ASSERT_TRUE(again.service);
  const auto page = again.send("GET", "journals/meta", "", token);
  EXPECT_NE(page.body.find(journal::content_digest::base64("first batch")), std::string::npos) << page.body;
  // No time is made up for a batch kept without one; the next batch is dated.
  EXPECT_EQ(changed_at(again.send("GET", "journals", "", token), "meta"), std::nullopt);
  const std::int64_t sent = std::time(nullptr);
  ASSERT_EQ(again.send("POST", "journals/meta", "second batch", token).status, 200);
  const auto changed = changed_at(again.send("GET", "journals", "", token), "meta");
  ASSERT_TRUE(changed);
  // Again a second of slack below, since std::time counts whole seconds.
  EXPECT_GE(*changed, sent * 1000 - 1000);
}

// Stops a request between two of its writes, which a disk that is full from the start cannot do:
// the account's record fits and the session's does not.
TEST(AccountServiceStateFile, ARequestWhoseLaterWriteTheFileRefusesLeavesNothingOfItInMemoryOrInTheFile) {
  TemporaryFolder folder;
  const std::string path = folder.path("state.sqlite");
  // The devices that were answered with 200, in the order they were added. The listing must equal
  // it exactly, so an extra device fails the test as surely as a missing one.
  std::vector<std::string> answered{"desk-0"};
  std::string token;
  {
    ServiceOnFile first(path);
    ASSERT_TRUE(first.service);
    token = text_member(
        first.send("POST", "signup", sign_up_body("ann@example.org", "tangerine tree", "desk-0")), "token");
    // The file may take no page more: sooner or later a sign-in's session finds no room in it, once the
    // device was added to the account.
    const auto pages = first.file->database().first("PRAGMA page_count");
    // Two checks: that the query worked, and that it gave a row.
    ASSERT_TRUE(pages && *pages);
    // The limit is the present number of pages. Free space inside those pages can still be used,
    // so the first sign-ins may succeed.
    ASSERT_TRUE(first.most_pages(*store::sqlite::as_integer((**pages)[0])));
    std::string refused;
    // At most 99 further devices, and with desk-0 that is 100, the service's device limit; a
    // refusal in this loop therefore comes from the file.
    for (int i = 1; i < 100 && refused.empty(); ++i) {
      const std::string device = "desk-" + std::to_string(i);
      const auto answer = first.login(device);
      if (answer.status == 200) {
        answered.push_back(device);
        // Kept from the last sign-in that worked, so that the listing after the refusal is asked
        // with a session the service knows.
        token = text_member(answer, "token");
      } else {
        EXPECT_EQ(answer.status, 500) << answer.body;
        EXPECT_EQ(code_of(answer), "internal_error");
        refused = device;
      }
    }
    // Without a refusal the loop would have tested nothing.
    ASSERT_FALSE(refused.empty());
    // The refused sign-in had already added its device to the account; it must be gone from the
    // service's memory as well.
    EXPECT_EQ(first.devices(token), answered);
    // With room again, the service goes on.
    ASSERT_TRUE(first.most_pages(1'000'000));
    // The very device that was refused signs in now, so the refusal left no trace that stands in
    // its way.
    EXPECT_EQ(first.login(refused).status, 200);
    answered.push_back(refused);
  }
  ServiceOnFile again(path);
  ASSERT_TRUE(again.service);
  // A device the account already has, so signing in adds none and the list can be compared as it
  // is.
  const auto last = again.login(answered.back());
  ASSERT_EQ(last.status, 200);
  EXPECT_EQ(again.devices(text_member(last, "token")), answered);
}

// With default options the test paths answer like any unknown path.
TEST(AccountServiceHooks, AreNotThereUnlessStartedForTests) {
  AccountService plain(std::make_unique<MemoryAccountStore>(), std::make_unique<MemoryJournalStore>(), {});
  const Answer answer = plain.handle(Asked{"GET", "_test/code", {{"email", "ann@example.org"}}, {}, {}});
  EXPECT_EQ(answer.status, 404);
  const Answer fail = plain.handle(Asked{"POST", "_test/fail", {}, {}, R"({"count":5,"status":503})"});
  EXPECT_EQ(fail.status, 404);
  // Had the request to _test/fail been obeyed, this would be a 503; the plain 401 shows that it
  // had no effect.
  EXPECT_EQ(plain.handle(Asked{"GET", "account", {}, {}, {}}).status, 401);
}

TEST(AccountServiceConnections, ACopyStartsOnAPortLeftFreeAndFailsOnOneInUse) {
  AccountServicePeer first;
  ASSERT_TRUE(first.ready()) << first.failure();
  const std::string port = std::to_string(first.port());
  // A second copy would take a share of the first one's connections, whose sessions it does not know.
  AccountServicePeer second({"--port", port});
  // The second copy must exit instead of sharing the port, and its message must name the address,
  // so that whoever started it can tell why.
  EXPECT_FALSE(second.ready());
  EXPECT_NE(second.failure().find("it exited with status 1"), std::string::npos) << second.failure();
  EXPECT_NE(second.failure().find("cannot listen on 127.0.0.1:" + port), std::string::npos)
      << second.failure();
  // The first copy was not disturbed by the attempt.
  EXPECT_EQ(first.send("GET", "account").status, 401);
  // The port of a copy that stopped serves the next one at once, though its closed connections linger.
  std::optional<AccountServicePeer> earlier(std::in_place);
  // Held in an optional so that it can be stopped in the middle of the test by reset.
  ASSERT_TRUE(earlier->ready()) << earlier->failure();
  const std::string freed = std::to_string(earlier->port());
  // A request is made so that there is a connection to close; its remains in the TCP stack are
  // what could keep the port busy.
  ASSERT_EQ(earlier->send("GET", "account").status, 401);
  // Stops the copy; the next one asks for the same port without any wait.
  earlier.reset();
  AccountServicePeer next({"--port", freed});
  ASSERT_TRUE(next.ready()) << next.failure();
  EXPECT_EQ(next.send("GET", "account").status, 401);
}

// Covers answers given before the service's own paths are reached. They must still carry the
// contract's error codes and must not spoil the request after them.
TEST(AccountServiceConnections, AnAnswerOfTheHttpLayerClosesItsConnectionAndTheNextRequestIsServed) {
  AccountServicePeer service;
  ASSERT_TRUE(service.ready()) << service.failure();
  struct Case {
    const char* what;
    std::string method;
    std::string path;
    std::vector<boundary::WebHeader> headers;
    int status;
    const char* code;
  };
  // The head is over its bound through one header of 70,000 bytes. The last row announces
  // 10,000,000 bytes but sends a short body, so the 413 has to come from the announced length.
  const std::vector<Case> cases{
      {"an unknown method", "FOO", "account", {}, 404, "not_found"},
      {"a head past its bound", "POST", "signup", {{"X-Long", std::string(70'000, 'h')}}, 431, "bad_request"},
      {"a body past its bound", "POST", "signup", {{"Content-Length", "10000000"}}, 413, "batch_too_large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Its body stays unread: were the connection kept, the body would be taken for the next request.
    const auto answer = service.send(c.method, c.path, R"({"email":"ann@example.org"})", c.headers);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(code_of(answer), c.code) << answer.body;
    // The client is told that the connection ends, so it does not send its next request on it.
    EXPECT_TRUE(std::any_of(answer.headers.begin(), answer.headers.end(), [](const auto& header) {
      return header.name == "Connection" && header.value == "close";
    }));
    // Sent through the same peer: a 401 with the usual code means that it was read from its own
    // first byte and not from the unread body.
    const auto next = service.send("GET", "account");
    EXPECT_EQ(next.status, 401) << next.body;
    EXPECT_EQ(code_of(next), "unauthenticated");
  }
}

TEST(AccountServiceConnections, ConnectionsThatNeverStartTlsDoNotHoldBackOthers) {
  AccountServicePeer service;
  ASSERT_TRUE(service.ready()) << service.failure();
  // More than a pool of a few dozen workers could take at once.
  constexpr int kSilent = 64;
  std::vector<int> silent;
  // Closes the sockets on every way out, also when an ASSERT returns early. It deletes nothing, as
  // the vector is a local declared before it and so still alive here.
  const std::unique_ptr<std::vector<int>, void (*)(std::vector<int>*)> closing(
      &silent, [](std::vector<int>* all) {
        for (const int descriptor : *all) close(descriptor);
      });
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port and address must be in network byte order.
  address.sin_port = htons(service.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < kSilent; ++i) {
    const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    // Noted before connect is checked, so that a socket whose connection fails is closed as well.
    silent.push_back(descriptor);
    // The system completes the connection; no byte is sent afterwards, so the TLS handshake never
    // begins.
    ASSERT_EQ(connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  // With all 64 held open, an ordinary request must still get its answer.
  EXPECT_EQ(service.send("GET", "account").status, 401);
  // It was answered while they were all held: the service closed none of them to make room.
  std::vector<pollfd> waiting;
  for (const int descriptor : silent) waiting.push_back(pollfd{descriptor, POLLIN, 0});
  // Asks without waiting. A connection closed by the service would count as readable or hung up,
  // so 0 means that all 64 are still open and nothing was sent on them.
  EXPECT_EQ(poll(waiting.data(), waiting.size(), 0), 0);
}

}  // namespace
}  // namespace quillex::account_service
