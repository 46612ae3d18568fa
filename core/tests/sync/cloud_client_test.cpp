/*
 * Checks what CloudClient puts on the wire and how it reads what comes back, then how CloudJournal
 * resends and splits requests. A test queues answers on a FakeTransport; a send records its
 * request and takes the answer at the front, so answers have to be queued before the calls and in
 * the order of the calls. A send with nothing queued ends as unreachable, which is enough where
 * only the recorded request is compared. Errors are compared whole, as a CloudError of code,
 * status, wait and message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cloud/client.hpp"
#include "cloud/cloud_journal.hpp"
#include "images/names.hpp"
#include "journal/content_digest.hpp"
#include "sync/fake_transport.hpp"

namespace quillex::journal::cloud {
namespace {

using testing::FakeTransport;

// SHA-256 of "abc", as the digest header carries it.
constexpr std::string_view kAbcDigest = "sha-256=:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=:";
// Has the form of an image name, yet is not the digest of "abc", so a large image of those bytes
// fetched under it fails its check.
const std::string kName(64, 'a');

struct Fixture {
  FakeTransport transport;
  CloudClient client{transport, JournalLimits{}};
};

// Nothing is queued, so each call here fails as unreachable and its result is dropped; only the
// request counts. One request per call also shows that the client itself does not send again after
// a failure.
TEST(CloudClientTest, EveryRequestIsExact) {
  // The digest belongs to the body "abc", so a case that expects these headers has to send just
  // that body.
  const std::vector<HttpHeader> octets = {{"Content-Type", "application/octet-stream"},
                                          {"Content-Digest", std::string(kAbcDigest)}};
  const std::vector<HttpHeader> json = {{"Content-Type", "application/json"}};
  struct Case {
    std::function<void(CloudClient&)> call;
    HttpRequest expected;
  };
  // Bodies are compared as text, so the order of JSON members counts. Skipped numbers given as {4,
  // 3} go out as [3,4], while the image names b, a keep the order in which they were given.
  const std::vector<Case> cases = {
      {[](CloudClient& c) { (void)c.list_journals(); }, {"GET", "journals", {}, ""}},
      {[](CloudClient& c) { (void)c.read_journal("meta", 3); }, {"GET", "journals/meta?after=3", {}, ""}},
      {[](CloudClient& c) { (void)c.append_batch("meta", "abc"); }, {"POST", "journals/meta", octets, "abc"}},
      {[](CloudClient& c) { (void)c.close_journal("j"); }, {"POST", "journals/j/close", {}, ""}},
      {[](CloudClient& c) { (void)c.get_snapshot("j"); }, {"GET", "journals/j/snapshot", {}, ""}},
      {[](CloudClient& c) { (void)c.commit_snapshot("j", 5, 1, {}, 2, "D"); },
       {"POST", "journals/j/snapshots", json, R"({"digest":"D","epoch":1,"parts":2,"seq":5,"skipped":[]})"}},
      {[](CloudClient& c) {
         (void)c.commit_snapshot("j", 9, 2, {4, 3}, 1, "D");
       },
       {"POST", "journals/j/snapshots", json,
        R"({"digest":"D","epoch":2,"parts":1,"seq":9,"skipped":[3,4]})"}},
      {[](CloudClient& c) { (void)c.read_journal_day("j", "2026-11-03"); },
       {"GET", "journals/j/days/2026-11-03", {}, ""}},
      {[](CloudClient& c) { (void)c.get_snapshot_part("j", 7, 0); },
       {"GET", "journals/j/snapshots/7/parts/0", {}, ""}},
      {[](CloudClient& c) { (void)c.put_snapshot_part("j", 7, 1, "abc"); },
       {"PUT", "journals/j/snapshots/7/parts/1", octets, "abc"}},
      {[](CloudClient& c) { (void)c.put_snapshot_images("j", 7, 2, "abc"); },
       {"PUT", "journals/j/snapshots/7/images/2", octets, "abc"}},
      {[](CloudClient& c) {
         (void)c.find_missing_images({"b", "a"});
       },
       {"POST", "images/missing", json, R"({"images":["b","a"]})"}},
      {[](CloudClient& c) { (void)c.get_image(kName, quillex::images::ImageSize::thumbnail); },
       {"GET", "images/" + kName + "/thumbnail", {}, ""}},
      {[](CloudClient& c) { (void)c.put_image(kName, quillex::images::ImageSize::large, "abc"); },
       {"PUT",
        "images/" + kName + "/large",
        {{"Content-Type", "image/jpeg"}, {"Content-Digest", std::string(kAbcDigest)}},
        "abc"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Fixture f;
    cases[i].call(f.client);
    ASSERT_EQ(f.transport.sent.size(), 1u) << i;
    EXPECT_EQ(f.transport.sent[0], cases[i].expected) << i << " " << f.transport.sent[0].path;
  }
}

// Code and message come from the error body when its code is a text; otherwise the code is
// "unexpected". The status and the wait are kept either way, so a caller can still hold back after
// an answer it cannot read.
TEST(CloudClientTest, ErrorAnswersBecomeTheServicesCodes) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::vector<HttpHeader> headers;
    CloudError expected;
  };
  const std::string closed = R"({"error":{"code":"journal_closed","message":"closed"}})";
  // A wait is a signed whole number with white space around it trimmed: " 30 " gives 30 and "+12"
  // gives 12, but 1.5, a date and a number beyond 64 bits give none. Of two Retry-After headers
  // the first counts, so 7 wins over 8.
  const std::vector<Case> cases = {
      {409, closed, {}, {"journal_closed", 409, std::nullopt, "closed"}},
      {502, "<html>Bad gateway</html>", {{"retry-after", " 30 "}}, {"unexpected", 502, 30, std::nullopt}},
      {429,
       R"({"error":{"code":"rate_limited"}})",
       {{"Retry-After", "+12"}},
       {"rate_limited", 429, 12, std::nullopt}},
      {503, R"({"error":{"code":""}})", {{"Retry-After", "-5"}}, {"", 503, -5, std::nullopt}},
      {503,
       R"({"error":{"code":7}})",
       {{"Retry-After", "1.5"}},
       {"unexpected", 503, std::nullopt, std::nullopt}},
      {503,
       "{}",
       {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}},
       {"unexpected", 503, std::nullopt, std::nullopt}},
      {503, "{}", {{"Retry-After", "99999999999999999999"}}, {"unexpected", 503, std::nullopt, std::nullopt}},
      {503, "{}", {{"Retry-After", ""}}, {"unexpected", 503, std::nullopt, std::nullopt}},
      {503, "{}", {{"Retry-After", "7"}, {"Retry-After", "8"}}, {"unexpected", 503, 7, std::nullopt}},
      // Success statuses other than the operation's are refusals too.
      {201, R"({"seq":4})", {}, {"unexpected", 201, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.transport.answer(c.status, c.body, c.headers);
    auto appended = f.client.append_batch("meta", "abc");
    ASSERT_FALSE(appended) << c.body;
    EXPECT_EQ(appended.error(), c.expected) << c.body;
  }
  Fixture f;
  // Without any answer there is no HTTP status, so the error carries 0 and the transport's own
  // message.
  f.transport.unreachable("offline");
  EXPECT_EQ(f.client.list_journals().error(), (CloudError{"network", 0, std::nullopt, "offline"}));
}

TEST(CloudClientTest, SuccessAnswersAreReadOrUnexpected) {
  const CloudError unexpected = CloudError::of("unexpected", 200);
  {
    Fixture f;
    // The three answers serve the three calls below in turn: 204 means there is no snapshot and is
    // a success, the full body is read, and the body without parts is refused.
    f.transport.answer(204);
    f.transport.answer(200, R"({"seq":3,"epoch":1,"parts":2})");
    f.transport.answer(200, R"({"seq":3,"epoch":1})");
    EXPECT_EQ(*f.client.get_snapshot("j"), std::nullopt);
    EXPECT_EQ(*f.client.get_snapshot("j"), (Snapshot{3, 1, 2}));
    EXPECT_EQ(f.client.get_snapshot("j").error(), unexpected);
  }
  // The integer rule: 3.0 is 3; 3.5, "3" and 1e19 are not integers.
  for (const auto& [body, seq] :
       std::vector<std::pair<std::string, std::optional<std::int64_t>>>{{R"({"seq":3.0})", 3},
                                                                        {R"({"seq":3.5})", {}},
                                                                        {R"({"seq":"3"})", {}},
                                                                        {R"({"seq":1e19})", {}},
                                                                        {"[3]", {}},
                                                                        {"not json", {}}}) {
    Fixture f;
    f.transport.answer(200, body);
    auto appended = f.client.append_batch("j", "abc");
    // An empty number in the table marks a body that must be refused; 1e19 is among them because a
    // signed 64-bit integer ends near 9.22e18.
    if (seq) {
      EXPECT_EQ(appended.value(), *seq) << body;
    } else {
      EXPECT_EQ(appended.error(), unexpected) << body;
    }
  }
}

TEST(CloudClientTest, JournalStatesAndListings) {
  Fixture f;
  f.transport.answer(200, R"({"journals":[
      {"id":"meta","head":4,"epoch":1,"trimmedThrough":0,"snapshotSeq":0,"closed":false,"changedAt":"2026-11-03T08:00:00Z","snapshotWanted":null,"extra":1},
      {"id":"c","head":1,"epoch":2,"trimmedThrough":0,"snapshotSeq":0,"closed":true,"changedAt":"2026-11-03T08:00:00.000Z","snapshotWanted":true}]})");
  auto states = f.client.list_journals();
  ASSERT_TRUE(states) << states.error().detail();
  ASSERT_EQ(states->size(), 2u);
  // A time without a fraction is read and given back with milliseconds. The second entry's time,
  // written with .000, is not taken: its changed_at stays empty while the rest of the entry is
  // kept.
  EXPECT_EQ((*states)[0].changed_at, "2026-11-03T08:00:00.000Z");
  EXPECT_EQ((*states)[0].snapshot_wanted, std::nullopt);
  EXPECT_EQ((*states)[1].changed_at, std::nullopt);
  EXPECT_EQ((*states)[1].snapshot_wanted, true);

  f.transport.answer(
      200,
      R"({"journals":[{"id":"c","head":1,"epoch":2,"trimmedThrough":0,"snapshotSeq":0,"closed":true,"snapshotWanted":"yes"}]})");
  EXPECT_EQ(f.client.list_journals().error().code, "unexpected");

  const std::string listing =
      R"({"batches":[{"seq":1,"deviceId":"d1","data":"YWJj"},{"seq":2,"deviceId":"d2","data":""}],"head":2,"epoch":1,)"
      R"("trimmedThrough":0,"snapshotSeq":0,"void":[2],"bytesSinceSnapshot":3,"snapshotBytes":0,"closed":false})";
  f.transport.answer(200, listing, {{"date", "Sun, 06 Nov 1994 08:49:37 GMT"}});
  auto page = f.client.read_journal("j", 0);
  ASSERT_TRUE(page) << page.error().detail();
  EXPECT_EQ(page->batches, (std::vector<JournalBatch>{{1, "d1", "abc"}, {2, "d2", ""}}));
  EXPECT_EQ(page->voided, (std::set<std::int64_t>{2}));
  EXPECT_FALSE(page->snapshot_wanted);
  EXPECT_EQ(page->date, 784111777000);

  std::string no_void = listing;
  // Eleven characters cover the member and its comma, so what is left is still valid JSON and only
  // the missing void can refuse it.
  no_void.replace(no_void.find(R"("void":[2],)"), 11, "");
  std::string bad_data = listing;
  // Three characters are no whole base64 group of four, so the batch cannot be decoded.
  bad_data.replace(bad_data.find("YWJj"), 4, "YWJ");
  for (const std::string& body : {no_void, bad_data}) {
    f.transport.answer(200, body);
    EXPECT_EQ(f.client.read_journal("j", 0).error().code, "unexpected") << body;
  }
}

TEST(CloudClientTest, DownloadsAreCheckedAgainstTheirDigestAndName) {
  const std::string body = "abc";
  const std::string digest = content_digest::header(body);
  const std::string name = quillex::images::name_of(body);
  Fixture f;
  f.transport.answer(200, body, {{"CONTENT-DIGEST", digest}});
  // The header's name matches in any case but its value must match exactly: one trailing space is
  // damage, and so is an answer without a digest.
  f.transport.answer(200, body, {{"Content-Digest", digest + " "}});
  f.transport.answer(200, body);
  EXPECT_EQ(f.client.get_snapshot_part("j", 1, 0).value(), body);
  EXPECT_EQ(f.client.get_snapshot_part("j", 1, 0).error(), CloudError::of("damaged", 200));
  EXPECT_EQ(f.client.get_snapshot_part("j", 1, 0).error(), CloudError::of("damaged", 200));

  f.transport.answer(200, body, {{"Content-Digest", digest}});
  f.transport.answer(200, body, {{"Content-Digest", digest}});
  f.transport.answer(200, body, {{"Content-Digest", digest}});
  f.transport.answer(404);
  EXPECT_EQ(f.client.get_image(name, quillex::images::ImageSize::large).value(), body);
  EXPECT_EQ(f.client.get_image(kName, quillex::images::ImageSize::large).error(),
            CloudError::of("damaged", 200));
  // A thumbnail is not checked against the name, since the name is the digest of the large image.
  EXPECT_EQ(f.client.get_image(kName, quillex::images::ImageSize::thumbnail).value(), body);
  EXPECT_EQ(f.client.get_image(kName, quillex::images::ImageSize::large).value(), std::nullopt);
}

// An unreachable service or a digest mismatch leads to another send of the same part, three in
// all; a refusal such as journal_closed is final at once.
TEST(CloudJournalTest, SnapshotPartsAreSentAtMostThreeTimes) {
  FakeTransport transport;
  CloudJournal journal(transport, JournalLimits{});
  const std::string mismatch = R"({"error":{"code":"digest_mismatch"}})";
  // A fourth send would find the queue empty and return another error than digest_mismatch.
  for (int i = 0; i < 3; ++i) transport.answer(400, mismatch);
  EXPECT_EQ(journal.put_snapshot_part("j", 1, 0, "abc").error().code, "digest_mismatch");
  EXPECT_EQ(transport.sent.size(), 3u);

  transport.sent.clear();
  transport.unreachable("offline");
  transport.answer(204);
  EXPECT_TRUE(journal.put_snapshot_part("j", 1, 0, "abc"));
  EXPECT_EQ(transport.sent.size(), 2u);

  transport.sent.clear();
  transport.answer(409, R"({"error":{"code":"journal_closed"}})");
  EXPECT_EQ(journal.put_snapshot_part("j", 1, 0, "abc").error().code, "journal_closed");
  EXPECT_EQ(transport.sent.size(), 1u);
}

// Each 64-digit name goes out as its 32 raw bytes, so a chunk holds the byte limit divided by 32,
// rounded down, but at least one name.
TEST(CloudJournalTest, ImageHashesGoInChunksOfTheBatchLimit) {
  const auto chunks = [](std::int64_t max_batch_bytes, const std::set<std::string>& names) {
    FakeTransport transport;
    for (int i = 0; i < 10; ++i) transport.answer(204);
    CloudJournal journal(transport, JournalLimits{max_batch_bytes, 1000});
    EXPECT_TRUE(journal.put_snapshot_images("j", 4, names));
    std::vector<std::pair<std::string, std::size_t>> sent;
    for (const HttpRequest& request : transport.sent) sent.emplace_back(request.path, request.body.size());
    return sent;
  };
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
  using Sent = std::vector<std::pair<std::string, std::size_t>>;
  // Even without names one empty chunk is sent.
  EXPECT_EQ(chunks(1048576, {}), (Sent{{"journals/j/snapshots/4/images/0", 0}}));
  EXPECT_EQ(chunks(64, {a, b, c}),
            (Sent{{"journals/j/snapshots/4/images/0", 64}, {"journals/j/snapshots/4/images/1", 32}}));
  // A limit of 10 is less than one hash; each name then goes alone, in a body over the limit.
  EXPECT_EQ(chunks(10, {a, b}),
            (Sent{{"journals/j/snapshots/4/images/0", 32}, {"journals/j/snapshots/4/images/1", 32}}));
  // Names that are not 64 lower-case hexadecimal digits add nothing, yet count in their chunk.
  EXPECT_EQ(chunks(32, {std::string(64, 'A'), std::string(63, 'a')}),
            (Sent{{"journals/j/snapshots/4/images/0", 0}, {"journals/j/snapshots/4/images/1", 0}}));
}

}  // namespace
}  // namespace quillex::journal::cloud
