/*
 * Drives fetch and its address helpers against a scripted transport, so that the tests themselves
 * decide each answer that comes back. A test queues answers with then, calls fetch, and compares
 * the requests kept in sent with the pauses asked for. VirtualTime stands for both the clock and
 * the pause, which makes the waits exact and immediate. Requests whose waits are counted go to
 * hosts of their own, since fetch also spaces out requests to one host.
 */
#include "connectors/web.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "connectors/catalog.hpp"
#include "connectors/scripted_transport.hpp"

namespace quillex::connectors::web {
namespace {

using namespace std::chrono_literals;
using testing::RecordedPause;
using testing::ScriptedTransport;

TEST(WebAddress, UpgradesHttpAndRefusesOtherSchemes) {
  EXPECT_EQ(https("https://a.org/x"), "https://a.org/x");
  EXPECT_EQ(https("http://a.org/x"), "https://a.org/x");
  for (const std::string_view bad : {"ftp://a.org", "", "HTTPS://a.org", "a.org"}) {
    EXPECT_EQ(https(bad), std::unexpected(WebTrouble{WebTrouble::NotHttps{std::string(bad)}})) << bad;
  }
  EXPECT_EQ(host("https://user:pw@Api.Example.org:8443/p?q#f"), "Api.Example.org:8443");
  EXPECT_EQ(host("example.org?q=1/2"), "example.org");
  EXPECT_EQ(host("https://a@b@c.org#x"), "c.org");
  // Encoding works on bytes, so the two bytes of é become two escapes, %C3%A9.
  EXPECT_EQ(percent_encoded("a~b/c d\xC3\xA9-._"), "a~b%2Fc%20d%C3%A9-._");
}

// A clock that moves only by the pauses asked, shared by the threads of one test.
class VirtualTime final : public Clock, public Pause {
 public:
  std::chrono::steady_clock::time_point now() override { return start_ + Duration(elapsed_.load()); }
  void pause(Duration duration) override {
    // Two threads may pause at once and the vector needs the lock; now() reads only the atomic, so
    // it takes none.
    std::lock_guard guard(lock_);
    waits.push_back(duration);
    elapsed_ += duration.count();
  }
  // Read without the lock, hence only once the threads that pause have been joined.
  std::vector<Duration> waits;

 private:
  std::mutex lock_;
  // A day ahead of the real clock, so that moments taken from the real clock earlier in the
  // process lie in this one's past.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now() + 24h;
  std::atomic<Duration::rep> elapsed_{0};
};

TEST(Fetch, SendsTheSendersNameFirstAndChoosesTheMethodByTheBody) {
  ScriptedTransport transport;
  RecordedPause pause;
  ASSERT_TRUE(fetch(transport, {"http://fetch-a.test/x", {{"User-Agent", "mine"}, {"Accept", "json"}}, {}},
                    15, pause));
  // An empty body is still a body: it makes a POST, where the absent one above makes a GET.
  ASSERT_TRUE(fetch(transport, {"https://fetch-b.test/x", {}, std::string()}, 60, pause));
  ASSERT_EQ(transport.sent.size(), 2u);
  const WebRequest& get = transport.sent[0];
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.url, "https://fetch-a.test/x");
  ASSERT_EQ(get.headers.size(), 3u);
  EXPECT_EQ(get.headers[0], (WebHeader{"User-Agent", catalog::web_user_agent()}));
  EXPECT_EQ(get.headers[1], (WebHeader{"User-Agent", "mine"}));
  EXPECT_EQ(get.timeout_seconds, 15u);
  EXPECT_EQ(transport.sent[1].method, "POST");
  EXPECT_EQ(transport.sent[1].body, "");
  EXPECT_EQ(transport.sent[1].timeout_seconds, 60u);

  EXPECT_EQ(fetch(transport, {"ftp://fetch-a.test", {}, {}}, 15, pause).error(),
            (WebTrouble{WebTrouble::NotHttps{"ftp://fetch-a.test"}}));
  EXPECT_EQ(transport.sent.size(), 2u) << "nothing sent";
}

TEST(Fetch, RetriesBusyAnswersByRetryAfterOrBackOff) {
  struct Case {
    std::vector<std::string> retry_after;  // one per busy answer; "-" for none
    std::uint16_t last;
    std::vector<Duration> waits;
    bool busy;
  };
  // 120 seconds are cut to 30, and " +2 " reads as 2. A date or a negative number falls back on 1,
  // 2 and 4 seconds. After "0" no time has passed, so the host's own spacing adds 100 ms.
  const Case cases[] = {
      {{"120"}, 200, {30s}, false},
      {{" +2 "}, 200, {2s}, false},
      {{"-", "Wed, 21 Oct 2015 07:28:00 GMT", "-1"}, 200, {1s, 2s, 4s}, false},
      {{"-", "-", "-", "-"}, 200, {1s, 2s, 4s}, true},
      {{"0"}, 200, {0s, 100ms}, false},
  };
  int round = 0;
  for (const Case& c : cases) {
    ScriptedTransport transport;
    VirtualTime pause;
    for (const std::string& value : c.retry_after) {
      std::vector<WebHeader> headers;
      if (value != "-") headers.push_back({"retry-AFTER", value});
      transport.then(round % 2 ? 503 : 429, "", headers);
    }
    transport.then(c.last, "done");
    // A new host for each case keeps the spacing of one case out of the waits of the next.
    const std::string url = "https://retry-" + std::to_string(round++) + ".test/";
    const auto answer = fetch(transport, {url, {}, {}}, 15, pause, pause);
    EXPECT_EQ(pause.waits, c.waits) << url;
    if (c.busy) {
      EXPECT_EQ(answer.error(), WebTrouble{WebTrouble::Busy{}});
      EXPECT_EQ(transport.sent.size(), 4u);
    } else {
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->body, "done");
    }
  }
}

TEST(Fetch, HandsOtherAnswersBackAndDoesNotRetryTheTransport) {
  ScriptedTransport transport;
  RecordedPause pause;
  transport.then(500, "oops");
  transport.then(404);
  transport.then_unreachable("no route");
  EXPECT_EQ(fetch(transport, {"https://other-answers.test/", {}, {}}, 15, pause)->status, 500);
  EXPECT_EQ(fetch(transport, {"https://other-answers-2.test/", {}, {}}, 15, pause)->status, 404);
  EXPECT_EQ(fetch(transport, {"https://other-answers-3.test/", {}, {}}, 15, pause).error(),
            (WebTrouble{WebTrouble::Unreachable{"no route"}}));
  EXPECT_EQ(transport.sent.size(), 3u);
  EXPECT_TRUE(pause.waits.empty());
}

TEST(Fetch, PacesOneHostAcrossThreadsWhileAnotherGoesOn) {
  ScriptedTransport transport;
  VirtualTime time;
  const auto send = [&](std::string url) { ASSERT_TRUE(fetch(transport, {url, {}, {}}, 15, time, time)); };
  std::thread first(send, "https://api.discogs.com/a");
  std::thread second(send, "https://api.discogs.com/b");
  first.join();
  second.join();
  // Whichever thread comes first goes at once and the other waits, so the list is the same in
  // either order.
  EXPECT_EQ(time.waits, (std::vector<Duration>{1100ms}))
      << "the second request leaves 1100 ms after the first";
  send("https://api.themoviedb.org/c");
  EXPECT_EQ(time.waits.size(), 1u) << "another host does not wait";
  // The clock stands at 1100 ms, when the second request left; the next slot is at 2200 ms.
  send("https://api.discogs.com/d");
  EXPECT_EQ(time.waits.back(), 1100ms) << "its slot follows the two reserved before it";
}

}  // namespace
}  // namespace quillex::connectors::web
