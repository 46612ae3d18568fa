// The sources' keys and linked accounts: the keychain item of a source, the key field checking a key on
// virtual time, the loopback listener the browser comes back to, and the account's link, renewal and unlink
// against a local authorisation server, with a keyring of the test's own.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Quillex5/model/keyring_queue.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/web/account_callback_request.hpp"
#include "Quillex5/model/web/web_account_link.hpp"
#include "Quillex5/model/web/web_key_field.hpp"
#include "Quillex5/model/web/web_keys.hpp"
#include "Quillex5/model/web/web_sources.hpp"
#include "Quillex5/platform/account_callback.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/web/web_sources_settings.hpp"
#include "QuillexCore/testing/secret_service.hpp"
#include "QuillexCore/testing/tls_server.hpp"

namespace quillex::app {
namespace {

using core_services::testing::Received;
using core_services::testing::Reply;
using core_services::testing::SecretServicePeer;
using core_services::testing::TlsServer;
using core_services::testing::TrustingTransport;

// Asks for the sources in English and returns a copy of the one with this id. An unknown id
// records a failure and gives a default-made source, because a fatal assertion cannot be used in a
// function that returns a value.
bridge::WebSource accounts_source(const std::string& id) {
  for (const bridge::WebSource& source : WebCalls::sources(std::nullopt, "en"))
    if (source.id == id) return source;
  ADD_FAILURE() << "no source " << id;
  return {};
}

// One keyring for the program's tests of keys and accounts.
class WebAccountsTest : public ::testing::Test {
 protected:
  // Gtest runs this once per suite. WebAccountLinkTest inherits it, so that suite makes a keyring
  // of its own through the same pointer once the earlier suite has deleted its one.
  static void SetUpTestSuite() { keyring = new SecretServicePeer(); }
  static void TearDownTestSuite() {
    delete keyring;
    keyring = nullptr;
  }
  // A failed assertion here makes gtest skip the test's body, so the tests may use the keyring
  // without asking again whether it is ready.
  void SetUp() override {
    ASSERT_TRUE(keyring->ready()) << keyring->failure();
    phrases::use_locale({});
    // The keyring outlives each test of a suite, so what an earlier test kept is deleted here:
    // saving an empty key removes the item.
    for (const char* source : {"tmdb", "bdgest", "pokemontcg"}) save_web_key("", source);
  }
  // Makes a new transport at each call, one that trusts the local server's authority and is given
  // its port, so the requests the code sends can be counted in `server.received()`.
  std::shared_ptr<core_services::WebTransportService> transport_to(const TlsServer& server) const {
    return std::make_shared<core_services::WebTransportService>(
        std::make_unique<TrustingTransport>(server.authority(), server.port()));
  }
  // Gives the received targets that begin with the prefix, queries and duplicates included, so the
  // size of the result is the number of requests sent to that path.
  std::vector<std::string> targets(TlsServer& server, const std::string& prefix) const {
    std::vector<std::string> found;
    for (const Received& request : server.received())
      if (request.target.starts_with(prefix)) found.push_back(request.target);
    return found;
  }

  // Owned by the suite's set-up and tear-down, and null outside them.
  static SecretServicePeer* keyring;
};
SecretServicePeer* WebAccountsTest::keyring = nullptr;

TEST_F(WebAccountsTest, AKeyIsKeptTrimmedInTheSourcesItemAndAnEmptyOneDeletesIt) {
  EXPECT_EQ(read_web_key("tmdb"), std::nullopt);
  EXPECT_TRUE(save_web_key("", "tmdb")) << "nothing to delete is a success";
  ASSERT_TRUE(save_web_key("  abc123\n", "tmdb"));
  EXPECT_EQ(read_web_key("tmdb"), "abc123");
  // An item is compared as its label and its secret, so this also holds the label to "Quillex" and
  // the secret to its trimmed form.
  EXPECT_EQ(keyring->items(web_key_service, "tmdb"),
            (std::vector<SecretServicePeer::Item>{{"Quillex", "abc123"}}));
  ASSERT_TRUE(save_web_key("def", "tmdb"));
  EXPECT_EQ(keyring->items(web_key_service, "tmdb").size(), 1u) << "the item is replaced, not doubled";
  // Blanks alone trim to nothing, so this takes the same path as an empty key and deletes the
  // item.
  EXPECT_TRUE(save_web_key(" \n", "tmdb"));
  EXPECT_TRUE(keyring->items(web_key_service, "tmdb").empty());
  EXPECT_EQ(read_web_key("tmdb"), std::nullopt);
}

// TMDB takes "good-key" only.
Reply accounts_tmdb(const Received& request) {
  if (!request.target.starts_with("/3/search/movie")) return {404, {}, ""};
  // The key travels in the query. The half-typed "good-" and the later "bad" do not match and
  // would get the 401 that the field shows as refused.
  if (request.target.find("api_key=good-key") == std::string::npos) return {401, {}, ""};
  // An empty page of results is enough for the field to take the key as accepted.
  return {200, {}, R"({"page":1,"total_pages":1,"results":[]})"};
}

// Time is virtual here: background work and pauses move only when the test runs or advances the
// scheduler, so the states in between can be checked without a race.
TEST_F(WebAccountsTest, TheKeyFieldStoresEachChangeAndChecksTheLastAfterItsPause) {
  TlsServer server(accounts_tmdb);
  auto scheduler = std::make_shared<ManualScheduler>();
  auto field = std::make_shared<WebKeyField>(accounts_source("tmdb"), scheduler->scheduling(), "en",
                                             transport_to(server));
  field->appear();
  // The keyring read has been asked but its turn has not run yet, so the field has no status to
  // show.
  EXPECT_EQ(field->check(), WebKeyField::Check::Reading);
  EXPECT_EQ(field->status(), std::nullopt);
  scheduler->run_until_idle();
  EXPECT_EQ(field->status(),
            (WebSourceStatus{WebSourceStatus::Kind::Missing, "Paste your “TMDB access token” below."}))
      << field->status()->text;
  EXPECT_TRUE(field->guide_open());
  // Well past the 0.8 s pause, so a check wrongly planned for an empty field would have been sent
  // by now.
  scheduler->advance(Milliseconds(2000));
  EXPECT_TRUE(server.received().empty()) << "nothing is sent without a key";

  // The three changes come at 0, 300 and 600 ms and the loop ends at 900 ms. Had the pause not
  // restarted at each change, the first one's check would have gone out at 800 ms.
  for (const char* typed : {"go", "good-", " good-key\n"}) {
    field->set_text(typed);
    scheduler->advance(Milliseconds(300));
  }
  EXPECT_EQ(read_web_key("tmdb"), "good-key") << "stored at each change, trimmed";
  EXPECT_EQ(field->check(), WebKeyField::Check::Checking);
  EXPECT_TRUE(server.received().empty());
  // The last change was 300 ms ago, so 500 more reach the 800 ms of the pause exactly.
  scheduler->advance(Milliseconds(500));
  scheduler->run_until_idle();
  EXPECT_EQ(targets(server, "/3/search/movie").size(), 1u) << "one request, 0.8 s after the last change";
  EXPECT_EQ(field->check(), WebKeyField::Check::Accepted);
  EXPECT_EQ(field->status()->text, "Accepted by TMDB: Quillex can search it.");

  // The trimmed text equals the key already checked, so no new pause starts. Advancing 1000 ms
  // would have let one end.
  field->set_text("good-key  ");
  scheduler->advance(Milliseconds(1000));
  EXPECT_EQ(targets(server, "/3/search/movie").size(), 1u) << "blanks alone change nothing";

  // This check does send a request, the second on the server, which the count after `leave()`
  // relies on.
  field->set_text("bad");
  scheduler->advance(Milliseconds(800));
  scheduler->run_until_idle();
  EXPECT_EQ(field->check(), WebKeyField::Check::Refused);
  EXPECT_EQ(read_web_key("tmdb"), "bad") << "a refused key stays stored";

  field->set_text("good-key");
  // Leaving while the pause still runs drops the planned check. The count stays at two: one
  // request for "good-key" and one for "bad".
  field->leave();
  scheduler->advance(Milliseconds(2000));
  EXPECT_EQ(targets(server, "/3/search/movie").size(), 2u) << "a field that left sends nothing";

  // Emptying the field still reaches the keyring after it has left: the item is deleted, and the
  // state goes back to idle rather than staying refused.
  field->set_text("");
  scheduler->run_until_idle();
  EXPECT_EQ(read_web_key("tmdb"), std::nullopt);
  EXPECT_EQ(field->check(), WebKeyField::Check::Idle);

  // Stored behind the field's back, so the new field below can learn of it only by reading the
  // keyring when it appears.
  save_web_key("good-key", "tmdb");
  auto shown = std::make_shared<WebKeyField>(accounts_source("tmdb"), scheduler->scheduling(), "en",
                                             transport_to(server));
  shown->appear();
  // No time is advanced by hand here: a key found in the keyring is checked without the pause that
  // typing brings.
  scheduler->run_until_idle();
  EXPECT_FALSE(shown->guide_open());
  EXPECT_EQ(shown->check(), WebKeyField::Check::Accepted) << "a kept key is checked at once";

  // This source works without a key, so finding none gives Ready and a closed guide, where the
  // same finding gave Missing and an open guide for tmdb.
  auto optional = std::make_shared<WebKeyField>(accounts_source("pokemontcg"), scheduler->scheduling(), "en",
                                                transport_to(server));
  optional->appear();
  scheduler->run_until_idle();
  EXPECT_EQ(optional->status(),
            (WebSourceStatus{WebSourceStatus::Kind::Ready, "Ready, even without a key."}));
  EXPECT_FALSE(optional->guide_open());
}

TEST_F(WebAccountsTest, AKeyringThatDoesNotAnswerLeavesTheKeptKeyAndSaysSo) {
  TlsServer server(accounts_tmdb);
  auto scheduler = std::make_shared<ManualScheduler>();
  ASSERT_TRUE(save_web_key("good-key", "tmdb"));
  // The item was written before the freeze, so it exists all along and the field merely gets no
  // answer about it.
  keyring->freeze(true);
  auto field = std::make_shared<WebKeyField>(accounts_source("tmdb"), scheduler->scheduling(), "en",
                                             transport_to(server));
  field->appear();
  scheduler->run_until_idle();
  // The kind is Missing, as when there is no key, but the sentence differs and the guide stays
  // closed: a silent keyring does not prove that the user has no key.
  EXPECT_EQ(field->status(), (WebSourceStatus{WebSourceStatus::Kind::Missing, "The keyring did not answer"}));
  EXPECT_EQ(field->text(), "");
  EXPECT_FALSE(field->guide_open());
  // The keyring must answer again before the read below, which checks that the field did not
  // overwrite or delete the item it could not read.
  keyring->freeze(false);
  EXPECT_EQ(read_web_key("tmdb"), "good-key");
  EXPECT_TRUE(server.received().empty());
}

// The calls of one keyring item run in the order they were asked, a call made on a background turn that needs
// its outcome included; a write asked before one that already ran is skipped.
TEST(KeyringQueue, CallsRunInTheirOrderAndAnOlderWriteNeverUndoesALaterOne) {
  const auto scheduler = std::make_shared<ManualScheduler>();
  const std::shared_ptr<BackgroundRunner> runner = scheduler->scheduling().background;
  const auto item = std::make_shared<KeyringQueue>();
  std::vector<std::string> ran;
  // A sign-in's token, known once its request answers, and a sign-out asked meanwhile.
  const std::uint64_t save = item->next_turn();
  // Turns are taken when a write is asked, not when it runs. The removal has the later turn, so
  // once it has run the save is out of date.
  const std::uint64_t removal = item->next_turn();
  // Queuing runs nothing yet, as the manual scheduler has not been turned. That leaves both calls
  // waiting for `call_here` below to find them.
  item->queue(runner, [&] { EXPECT_TRUE(item->in_turn(removal, [&] { ran.push_back("remove"); })); });
  item->queue(runner, [&] { ran.push_back("read"); });
  // The token comes: the calls queued before it run first, here, and it is skipped.
  item->call_here([&] { EXPECT_FALSE(item->in_turn(save, [&] { ran.push_back("save"); })); });
  // The two queued calls ran in their order inside `call_here`, ahead of its own call, and "save"
  // is absent because `in_turn` returned false without running it.
  EXPECT_EQ(ran, (std::vector<std::string>{"remove", "read"}));
  // The turns the runner was asked for find nothing left to run.
  scheduler->run_until_idle();
  // Still two entries: each queued call ran once, though the runner's turns came after `call_here`
  // had already done their work.
  EXPECT_EQ(ran.size(), 2u);
  // A turn taken after the removal is newer than it, so this write runs. The skipped one does not
  // block the item for later writes.
  const std::uint64_t again = item->next_turn();
  item->call_here([&] { EXPECT_TRUE(item->in_turn(again, [&] { ran.push_back("save"); })); });
  EXPECT_EQ(ran.back(), "save");
}

TEST(AccountCallbackRequest, ReadsTheTargetAndEscapesThePage) {
  // One request head, the target expected from it, and whether that target counts as the browser's
  // return.
  struct Case {
    std::string head;
    std::string target;
    bool callback;
  };
  // The method does not matter, but the path must be exactly `/callback`, with or without a query.
  // Repeated blanks are skipped, a head without a target gives an empty one, and the byte FF,
  // which is not valid UTF-8, becomes the replacement character EF BF BD.
  const std::vector<Case> cases{
      {"GET /callback?code=c&state=s HTTP/1.1\r\nHost: x\r\n\r\n", "/callback?code=c&state=s", true},
      {"POST /callback?code=c HTTP/1.1\r\n\r\n", "/callback?code=c", true},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", "/favicon.ico", false},
      {"GET /callbackx HTTP/1.1\r\n\r\n", "/callbackx", false},
      {"GET /callback/ HTTP/1.1\r\n\r\n", "/callback/", false},
      {"GET  /callback   HTTP/1.1\nHost: x\n\n", "/callback", true},
      {"GET", "", false},
      {"GET /call\xFF", "/call\xEF\xBF\xBD", false},
  };
  for (const Case& one : cases) {
    EXPECT_EQ(account_request_target(one.head), one.target) << one.head;
    EXPECT_EQ(account_callback_target(account_request_target(one.head)), one.callback) << one.head;
  }
  // Two bare line feeds do not end a head here, although the target of such a head can be read, as
  // the cases above show.
  EXPECT_FALSE(account_request_complete("GET / HTTP/1.1\n\n"));
  // A head that reaches the limit counts as complete without its blank line, so a sender that
  // never ends its head is still answered.
  EXPECT_TRUE(account_request_complete(std::string(account_request_limit, 'a')));
  const std::string page = account_callback_page("Quillex", "a < b & c > d");
  // `<` and `&` are escaped, while `>` is left as it is, since it opens nothing in a paragraph's
  // text.
  EXPECT_NE(page.find("<p>a &lt; b &amp; c > d</p>"), std::string::npos) << page;
  // The answer is compared byte for byte. The length is 0 for an empty page, and the closing
  // connection is what lets the reader know that the answer has ended.
  EXPECT_EQ(account_callback_answer(404, ""),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 0\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
}

// Sends raw bytes to the listener on the loopback and gives what it answered once it closed.
std::string accounts_ask(std::uint16_t port, const std::string& bytes, bool end_stream = false) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  // The system completes a connection to a listening loopback port before the program accepts it,
  // so this wait can succeed although it does not turn the application's event loop.
  if (!socket.waitForConnected(3000)) return "no connection";
  socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
  if (end_stream) socket.disconnectFromHost();
  QByteArray answer;
  // Waiting this way keeps Qt's events running, so a listener living on this same thread can
  // accept, read and answer. A blocking read here could hold up the very answer it waits for.
  const bool closed = QTest::qWaitFor(
      [&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      5000);
  answer += socket.readAll();
  // The prefix makes the callers' `starts_with` checks fail, and still shows what had arrived.
  if (!closed) return "not closed: " + answer.toStdString();
  return answer.toStdString();
}

TEST(AccountCallbackListener, AcceptsOneCallbackOnTheLoopbackAndAnswersTheRestNotFound) {
  application();
  // The listener calls this with the accepted target, and the text returned is the body of its 200
  // answer.
  AccountCallback callback([](const std::string& target) { return "page of " + target; });
  std::optional<std::uint16_t> port;
  callback.start([&](std::optional<std::uint16_t> ready) { port = ready; });
  // Checked with no wait in between: `start` reports the port before it returns.
  ASSERT_TRUE(port);
  // The outer optional tells whether the listener has reported at all, the inner one whether it
  // has a target or ended without one.
  std::optional<std::optional<std::string>> answered;
  callback.answer([&](std::optional<std::string> target) { answered = target; });

  // A browser may ask for an icon of its own accord. Such a request gets a 404 and must not use up
  // the one callback awaited.
  EXPECT_TRUE(
      accounts_ask(*port, "GET /favicon.ico HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 404 Not Found\r\n"));
  EXPECT_FALSE(answered);
  // With "GET /" in front this makes 20,005 bytes and no blank line, so an answer can come only
  // from the limit on the head's length.
  const std::string big(20'000, 'x');
  EXPECT_TRUE(accounts_ask(*port, "GET /" + big).starts_with("HTTP/1.1 404"))
      << "a head too long is read no further";
  const std::string accepted =
      accounts_ask(*port, "GET /callback?code=c&state=s HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_TRUE(accepted.starts_with("HTTP/1.1 200 OK\r\n")) << accepted;
  EXPECT_TRUE(accepted.ends_with("\r\n\r\npage of /callback?code=c&state=s"));
  ASSERT_TRUE(answered);
  EXPECT_EQ(*answered, "/callback?code=c&state=s");
  // The listener still answers after its callback, but a second one is refused, even with a code
  // in it.
  EXPECT_TRUE(accounts_ask(*port, "GET /callback?code=d HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 404"))
      << "one use";
  std::optional<std::string> again;
  // An answer asked for after the callback is given at once, and it is the first target, not the
  // refused one with `code=d`.
  callback.answer([&](std::optional<std::string> target) { again = target; });
  EXPECT_EQ(again, "/callback?code=c&state=s");

  AccountCallback stopped([](const std::string&) { return ""; });
  std::optional<std::uint16_t> other;
  stopped.start([&](std::optional<std::uint16_t> ready) { other = ready; });
  std::optional<std::optional<std::string>> nothing;
  stopped.answer([&](std::optional<std::string> target) { nothing = target; });
  // Stopping ends the pending wait with an empty target, so whoever waits is not left hanging. The
  // second call checks that stopping twice does no harm.
  stopped.stop();
  stopped.stop();
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, std::nullopt);
  QTcpSocket late;
  late.connectToHost(QHostAddress::LocalHost, *other);
  EXPECT_FALSE(late.waitForConnected(1000)) << "a stopped listener takes no connection";
}

// BDGest's authorisation server: a client registered, tokens given and renewed as the test says, a search
// that takes the access token given last, and the revocation.
class AccountServer {
 public:
  // The lock covers the whole answer, because tests change these fields between requests while the
  // server is running.
  Reply answer(const Received& request) {
    std::lock_guard lock(mutex_);
    if (request.target == "/oauth/register") return {201, {}, R"({"client_id":"cl-1"})"};
    if (request.target == "/oauth/token") {
      // Both kinds of grant end in a new token, but only renewals are counted and can be refused.
      // A refused one returns before the token counter and the accepted token change.
      if (request.body.find("grant_type=refresh_token") != std::string::npos) {
        ++refreshes;
        if (refuse_refresh) return {400, {}, R"({"error":"invalid_grant"})"};
      }
      const std::string token = "AT-" + std::to_string(++tokens);
      // Only the newest token opens the search: after one link and one renewal, AT-2 is taken and
      // AT-1 gets a 401.
      accepted = token;
      return {200,
              {},
              R"({"access_token":")" + token + R"(","refresh_token":"RT-)" + std::to_string(tokens) +
                  R"(","expires_in":)" + std::to_string(expires_in) + "}"};
    }
    if (request.target == "/oauth/revoke") return {200, {}, ""};
    if (request.target == "/mcp") {
      bool known = false;
      // Values are compared whatever the header's name, so the way the client writes that name
      // does not matter.
      for (const auto& [name, value] : request.headers) known = known || value == "Bearer " + accepted;
      if (!known) return {401, {}, ""};
      // One album for any search, so each search that is let in gives exactly one hit.
      return {
          200,
          {{"Content-Type", "text/event-stream"}},
          R"({"jsonrpc":"2.0","id":1,"result":{"structuredContent":{"lignes":[)"
          R"({"id":12,"serie_titre":"Blake et Mortimer","tome":"1","titre":"Le Secret de l'Espadon"}]}}})"};
    }
    return {404, {}, ""};
  }
  std::mutex mutex_;
  int tokens = 0;
  int refreshes = 0;
  // Seconds of life announced with each token. A test that sets it low before linking gets an
  // account due for renewal at its next search.
  int expires_in = 3600;
  bool refuse_refresh = false;
  std::string accepted;
};

class WebAccountLinkTest : public WebAccountsTest {
 protected:
  void SetUp() override {
    // A failed assertion in the base returns from the base alone, so the application is still
    // created before gtest skips the body.
    WebAccountsTest::SetUp();
    application();
  }

  // The browser: reads the authorisation address and comes back to the listener as the user's choice says.
  WebAccountWorld world(std::function<std::string(const std::string& state)> query) {
    // Builds what a link attempt needs from the local server, a real loopback listener and a
    // simulated browser. The functions hold `this`, so the result must not outlive the test.
    return {scheduler->scheduling(),
            [this] { return transport_to(server); },
            AccountCallback::maker(),
            [this, query](const std::string& address) {
              // Recorded before the choice is looked at, so a browser that never answers is still
              // seen to have opened.
              opened.push_back(address);
              // An empty function plays the user who leaves the page without answering.
              if (!query) return;
              const QUrlQuery asked(QUrl(QString::fromStdString(address)));
              // The listener's port is known only from the return address inside the query, which
              // is percent-encoded there and must be decoded to be read as an address.
              const QUrl back(asked.queryItemValue("redirect_uri", QUrl::FullyDecoded));
              // The test receives the true state and may send it back or forge another.
              const std::string target = "/callback?" + query(asked.queryItemValue("state").toStdString());
              browser_page = accounts_ask(static_cast<std::uint16_t>(back.port()),
                                          "GET " + target + " HTTP/1.1\r\n\r\n");
            },
            [this] { ++activated; },
            "Quillex",
            std::chrono::minutes(5)};
  }

  // Runs one attempt to its end. An empty outer optional means that it never ended, an empty inner
  // one that it ended with no text to show, which the tests write as `std::in_place`.
  std::optional<std::optional<std::string>> link(WebAccountWorld with) {
    auto attempt = std::make_shared<WebAccountLink>(std::move(with));
    std::optional<std::optional<std::string>> text;
    attempt->run(accounts_source("bdgest"), [&](std::optional<std::string> said) { text = said; });
    if (!QTest::qWaitFor([&] { return text.has_value(); }, 10000)) ADD_FAILURE() << "the link never ended";
    return text;
  }

  // Declared before the server, whose handler uses it: members are destroyed in reverse order, so
  // the server goes first.
  AccountServer authority;
  TlsServer server{[this](const Received& request) { return authority.answer(request); }};
  // Real time and the real event loop, unlike the virtual clock of the key field's test, because
  // these tests wait on sockets.
  std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
  std::vector<std::string> opened;
  std::string browser_page;
  int activated = 0;
};

TEST_F(WebAccountLinkTest, LinksThroughTheBrowserAndRefusesAnAnswerOfAnotherState) {
  std::vector<std::string> logged;
  // Qt's message handler is a plain function pointer and its lambda can capture nothing, so it
  // reaches the local list through this static pointer.
  static std::vector<std::string>* log = &logged;
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        log->push_back(message.toStdString());
      });

  // The listener sees a code and shows its page of success. The state is judged afterwards by the
  // attempt, so the page and the attempt's own text differ here.
  EXPECT_EQ(link(world([](const std::string&) { return "code=c&state=forged"; })),
            std::optional<std::optional<std::string>>("The answer of BDGest could not be read."));
  EXPECT_EQ(read_web_key("bdgest"), std::nullopt) << "nothing is kept";
  EXPECT_NE(browser_page.find("Done: go back to Quillex"), std::string::npos) << "the page answers a code";

  EXPECT_EQ(
      link(world([](const std::string& state) { return "error=access_denied&state=" + state; })),
      std::optional<std::optional<std::string>>("You did not approve on BDGest's page: nothing is linked."));
  EXPECT_NE(browser_page.find("Nothing is linked."), std::string::npos);

  EXPECT_EQ(link(world([](const std::string& state) { return "code=c&state=" + state; })),
            std::optional<std::optional<std::string>>(std::in_place));
  const std::optional<std::string> kept = read_web_key("bdgest");
  ASSERT_TRUE(kept);
  // AT-1 is the first token the server ever gave, so neither of the two failed attempts obtained
  // one.
  EXPECT_NE(kept->find("AT-1"), std::string::npos) << "the account is kept whole";
  // Once for each attempt, the two that failed included.
  EXPECT_EQ(activated, 3);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_TRUE(opened.back().starts_with("https://online.bdgest.com/oauth/authorize?"));

  auto defaults = std::make_shared<core_services::MemoryPreferences>();
  // The source starts unticked, so the choice read back shows that a successful link ticks it.
  save_web_source_choice(*defaults, "bdgest", false);
  after_account_attempt(*defaults, true, "bdgest");
  EXPECT_EQ(web_source_choices(*defaults), (std::vector<bridge::WebSourceChoice>{{"bdgest", true}}));

  // Put back before the list goes out of scope, since the handler writes into it.
  qInstallMessageHandler(previous);
  for (const std::string& line : logged) {
    EXPECT_EQ(line.find("AT-"), std::string::npos) << line;
    EXPECT_EQ(line.find("RT-"), std::string::npos) << line;
  }
}

// The account is kept while the window goes on: a keyring that never answers ends the attempt with its
// sentence, the event loop turning all the while.
TEST_F(WebAccountLinkTest, AKeyringThatDoesNotAnswerEndsTheLinkWithItsSentenceWithoutFreezingTheLoop) {
  int turns = 0;
  QTimer ticking;
  QObject::connect(&ticking, &QTimer::timeout, [&] { ++turns; });
  ticking.start(50);
  WebAccountWorld frozen = world([](const std::string& state) { return "code=c&state=" + state; });
  // Taken out before the hook is replaced, so the new one can still call it and count the
  // activation.
  const auto activate = std::move(frozen.activate);
  // The keyring answers until the application is brought to the front, and is silent by the time
  // the account is to be written. The attempt thus gets its token and fails at the write alone.
  frozen.activate = [this, activate] {
    activate();
    keyring->freeze(true);
  };
  auto attempt = std::make_shared<WebAccountLink>(std::move(frozen));
  std::optional<std::optional<std::string>> text;
  attempt->run(accounts_source("bdgest"), [&](std::optional<std::string> said) { text = said; });
  WAIT_FOR(text.has_value(), 20000);
  // Thawed before the checks, as the later tests of the suite use the same keyring.
  keyring->freeze(false);
  EXPECT_EQ(*text, std::optional<std::string>("The keyring did not take the key."));
  EXPECT_FALSE(attempt->linked());
  // At one tick each 50 ms, more than 40 ticks stand for over two seconds of a loop that kept
  // turning.
  EXPECT_GT(turns, 40) << "the event loop stood still while the keyring was written";
}

TEST_F(WebAccountLinkTest, AWaitWithoutAnswerEndsInTimeAndACancelEndsItAtOnce) {
  WebAccountWorld silent = world(nullptr);
  // Replaces the five minutes of `world`, so the wait runs out within the test.
  silent.wait = Milliseconds(300);
  EXPECT_EQ(link(silent),
            std::optional<std::optional<std::string>>(
                "The browser did not answer in time: nothing is linked. Try again whenever you like."));
  EXPECT_EQ(activated, 1) << "the application comes to the front";

  auto attempt = std::make_shared<WebAccountLink>(world(nullptr));
  std::optional<std::optional<std::string>> text;
  attempt->run(accounts_source("bdgest"), [&](std::optional<std::string> said) { text = said; });
  // The first address came from the attempt that timed out. The second shows that this one has
  // reached the browser, so the cancel falls during the wait for its answer.
  WAIT_FOR(opened.size() == 2, 10000);
  attempt->cancel();
  WAIT_FOR(text.has_value(), 5000);
  EXPECT_EQ(*text, std::nullopt) << "a cancel shows no text";
  EXPECT_EQ(read_web_key("bdgest"), std::nullopt);
}

TEST_F(WebAccountLinkTest, SearchesRenewTheAccountOnceAndARefusedOneIsForgotten) {
  // Set before the link, because the life of a token is fixed when it is given. No request has
  // been sent yet, so no lock is taken.
  authority.expires_in = 60;
  ASSERT_EQ(link(world([](const std::string& state) { return "code=c&state=" + state; })),
            std::optional<std::optional<std::string>>(std::in_place));
  {
    std::lock_guard lock(authority.mutex_);
    // The renewed token must live long. With 60 seconds again, the second search could ask for
    // another renewal and spoil the count of one.
    authority.expires_in = 3600;
  }
  auto renewal = std::make_shared<WebRenewal>(scheduler->scheduling());
  const bridge::WebSearch search{"bdgest", "comics", "Espadon", 0, std::nullopt, "fr", {}};
  std::vector<bridge::WebPage> pages;
  // Both searches are asked before the event loop turns again, so the second one comes while the
  // first one's renewal is still under way.
  for (int twice = 0; twice < 2; ++twice)
    renewal->search(search, transport_to(server), [&](bridge::WebPage page) { pages.push_back(page); });
  WAIT_FOR(pages.size() == 2, 10000);
  EXPECT_EQ(authority.refreshes, 1) << "two searches together share one renewal";
  for (const bridge::WebPage& page : pages) {
    EXPECT_EQ(page.trouble, std::nullopt);
    ASSERT_EQ(page.hits.size(), 1u);
  }
  // The pages may arrive before the renewed account is written, hence a wait and not a plain
  // check. AT-1 came from the link and AT-2 from the renewal.
  WAIT_FOR(read_web_key("bdgest").value_or("").find("AT-2") != std::string::npos, 5000)
      << "the renewed account is kept";

  {
    std::lock_guard lock(authority.mutex_);
    // No token given so far matches this value, so the search gets a 401 though the account has
    // not expired, and the refused renewal leaves no way to recover.
    authority.accepted = "none";
    authority.refuse_refresh = true;
  }
  std::optional<bridge::WebPage> refused;
  renewal->search(search, transport_to(server), [&](bridge::WebPage page) { refused = page; });
  WAIT_FOR(refused.has_value(), 10000);
  EXPECT_EQ(refused->trouble, (bridge::WebTrouble{bridge::WebTrouble::KeyRefused{}}));
  WAIT_FOR(!read_web_key("bdgest"), 5000) << "an account the source refuses is forgotten";

  std::optional<bridge::WebPage> missing;
  renewal->search(search, transport_to(server), [&](bridge::WebPage page) { missing = page; });
  WAIT_FOR(missing.has_value(), 10000);
  // With the account forgotten, the same search now reports a missing key instead of a refused
  // one.
  EXPECT_EQ(missing->trouble, (bridge::WebTrouble{bridge::WebTrouble::KeyMissing{}}));
}

TEST_F(WebAccountLinkTest, UnlinkingForgetsAtOnceAndRevokesAtTheSource) {
  ASSERT_EQ(link(world([](const std::string& state) { return "code=c&state=" + state; })),
            std::optional<std::optional<std::string>>(std::in_place));
  const WebCalls calls(scheduler->scheduling());
  unlink_web_account(calls, accounts_source("bdgest"), transport_to(server));
  // The unlink is given no function to call at its end, so its revocation reaching the server is
  // the sign to wait for. The item must be gone by then.
  WAIT_FOR(!targets(server, "/oauth/revoke").empty(), 10000);
  EXPECT_EQ(read_web_key("bdgest"), std::nullopt);
  // Unlinked again, by the call the menu's unlink makes, waited for to its end.
  bool ended = false;
  const auto again = calls.forget_account("bdgest", web_key_queue("bdgest"), transport_to(server),
                                          [&](std::optional<bridge::WebTrouble>) { ended = true; });
  WAIT_FOR(ended, 10000);
  // Still the one request of the first unlink: the second found no account and so had no token to
  // revoke.
  EXPECT_EQ(targets(server, "/oauth/revoke").size(), 1u) << "nothing kept, nothing sent";
}

TEST_F(WebAccountsTest, TheSourcesTabTicksAndOrdersTheSourcesAndShowsWhatEachNeeds) {
  application();
  auto scheduler = std::make_shared<ManualScheduler>();
  auto defaults = std::make_shared<core_services::MemoryPreferences>();
  // The account's world holds its scheduling alone, which is enough to read whether an account is
  // kept, as no link is started here.
  WebSourceWorld world{scheduler->scheduling(), defaults, "en",
                       [] { return std::make_shared<core_services::WebTransportService>(); },
                       WebAccountWorld{scheduler->scheduling()}};
  WebSourcesSettings tab(world);
  tab.show();
  std::vector<std::string> ids;
  for (const bridge::WebSource& source : tab.sources()) {
    ids.push_back(source.id);
    // No choice is stored yet, so each source must show its own default.
    EXPECT_EQ(source.enabled, source.onByDefault) << source.id;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"tmdb", "discogs", "bdgest", "bnf", "openlibrary", "scryfall",
                                           "pokemontcg"}));

  // Flips the tick whichever way the default stands, so the test does not depend on that default.
  tab.tick("tmdb")->setChecked(!tab.tick("tmdb")->isChecked());
  WAIT_FOR(tab.sources()[0].enabled != tab.sources()[0].onByDefault, 5000);
  const bool tmdb = tab.sources()[0].enabled;
  // Only the source that was touched is stored, and the others go on following their defaults.
  EXPECT_EQ(web_source_choices(*defaults), (std::vector<bridge::WebSourceChoice>{{"tmdb", tmdb}}));
  EXPECT_EQ(tab.section("tmdb")->findChild<QWidget*>("webKeyField") != nullptr, tmdb)
      << "a key field when ticked";
  // Setting a box to the state it already has emits no signal, so the wait is needed only when the
  // tick really changes.
  if (!tab.tick("bdgest")->isChecked()) {
    tab.tick("bdgest")->setChecked(true);
    WAIT_FOR(tab.section("bdgest") && dynamic_cast<WebAccountFieldView*>(
                                          tab.section("bdgest")->findChild<QWidget*>("webAccountField")),
             5000);
  }
  auto* account =
      dynamic_cast<WebAccountFieldView*>(tab.section("bdgest")->findChild<QWidget*>("webAccountField"));
  ASSERT_TRUE(account);
  // The account is read on the scheduler's turn. Until that has run, the field would still be
  // reading.
  scheduler->run_until_idle();
  EXPECT_FALSE(account->reading());
  EXPECT_FALSE(account->linked());
  EXPECT_TRUE(account->link_button()->isVisibleTo(account));
  if (!tab.tick("bnf")->isChecked()) {
    tab.tick("bnf")->setChecked(true);
    WAIT_FOR(tab.tick("bnf") && tab.tick("bnf")->isChecked(), 5000);
  }
  EXPECT_TRUE(tab.section("bnf")->findChild<QWidget*>("webSourceState"))
      << "a source needing nothing is ready";

  tab.priority_button()->click();
  EXPECT_TRUE(tab.arranging());
  EXPECT_EQ(tab.priority_list()->count(), 7);
  // Moves the fifth source, openlibrary, to the front, and the six others keep their order behind
  // it.
  tab.move_source(4, 0);
  EXPECT_EQ(web_source_order(*defaults), (std::vector<std::string>{"openlibrary", "tmdb", "discogs", "bdgest",
                                                                   "bnf", "scryfall", "pokemontcg"}));
  EXPECT_EQ(tab.priority_list()->item(0)->data(Qt::UserRole).toString(), "openlibrary");
  EXPECT_EQ(arranged_web_sources(*defaults, std::string("book"), "en").front().id, "openlibrary")
      << "the sheet sees the same order";
  tab.done_button()->click();
  EXPECT_FALSE(tab.arranging());
}

TEST_F(WebAccountsTest, TheSourcesTabComesBeforeTheKeyringAndShowsEachKeyOnceItIsRead) {
  application();
  ASSERT_TRUE(save_web_key("good-key", "tmdb"));
  auto scheduler = std::make_shared<QtScheduler>();
  auto defaults = std::make_shared<core_services::MemoryPreferences>();
  // Both choices are stored as ticked, so their fields are there whatever the defaults are.
  save_web_source_choice(*defaults, "tmdb", true);
  save_web_source_choice(*defaults, "bdgest", true);
  const WebSourceWorld world{scheduler->scheduling(), defaults, "en",
                             [] { return std::make_shared<core_services::WebTransportService>(); },
                             WebAccountWorld{scheduler->scheduling()}};
  // Looks the field up anew at each call, so no widget is held between two looks at the tab.
  const auto key_of = [](WebSourcesSettings& tab) {
    return tab.section("tmdb")->findChild<QWidget*>("webKeyField")->findChild<QLineEdit*>();
  };
  // Joins the labels that have text, so the status can be compared as one sentence.
  const auto status_of = [](WebSourcesSettings& tab) {
    QStringList texts;
    for (const QLabel* label : tab.section("tmdb")
                                   ->findChild<QWidget*>("webKeyField")
                                   ->findChild<QWidget*>("webSourceState")
                                   ->findChildren<QLabel*>())
      if (!label->text().isEmpty()) texts << label->text();
    return texts.join(" ");
  };

  keyring->freeze(true);
  {
    const auto asked = std::chrono::steady_clock::now();
    WebSourcesSettings stuck(world);
    // Building the tab must only ask for the keys. A read made in the constructor would hold it
    // until the keyring's time ran out.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << "the tab waited in place";
    stuck.show();
    EXPECT_EQ(key_of(stuck)->text(), "");
    auto* account =
        dynamic_cast<WebAccountFieldView*>(stuck.section("bdgest")->findChild<QWidget*>("webAccountField"));
    ASSERT_TRUE(account);
    // The account field says that it is still reading, so a silent keyring is not shown as an
    // account that is not linked.
    EXPECT_TRUE(account->reading());
    WAIT_FOR(status_of(stuck) == "The keyring did not answer", 8000);
    EXPECT_EQ(key_of(stuck)->text(), "");
    WAIT_FOR(!account->reading(), 8000);
    EXPECT_EQ(account->answer()->text(), "The keyring did not answer");
    EXPECT_TRUE(account->link_button()->isVisibleTo(account)) << "the account can be linked all the same";
  }
  // Thawed once the first tab is destroyed, so the tab below starts its reads with a keyring that
  // answers.
  keyring->freeze(false);
  EXPECT_EQ(read_web_key("tmdb"), "good-key") << "a keyring that did not answer loses no key";

  WebSourcesSettings tab(world);
  tab.show();
  // The key appears through the event loop once its read has ended, with no action on the tab.
  WAIT_FOR(key_of(tab)->text() == "good-key", 5000);
}

}  // namespace
}  // namespace quillex::app
