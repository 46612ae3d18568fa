// The catalogue's calls on virtual time, against a local HTTPS server.
#include "Quillex5/model/web/web_calls.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <filesystem>

#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "QuillexCore/testing/tls_server.hpp"

namespace quillex::app {
namespace {

using core_services::CollectionStore;
using core_services::WebAddOutcome;
using core_services::WebAddTarget;
using core_services::WebTransportService;
using core_services::testing::Received;
using core_services::testing::Reply;
using core_services::testing::TlsServer;
using core_services::testing::TrustingTransport;

// Checks the calls that carry the core's web work to a background runner and bring the answer
// back. The fixture's answer helper starts a call, turns the virtual scheduler and insists on
// exactly one answer, so most tests read as if the calls were direct. A local server plays the
// remote hosts and records what it receives, which lets a test count requests as well as read
// results. One test uses the real Qt scheduler instead, since threads and stack size do not exist
// on virtual time.
class WebCallsTest : public ::testing::Test {
 protected:
  // The one answer of a call, once the scheduler has run it: none before, since the call waits its turn on
  // the background runner.
  template <class Result>
  Result answer(const std::function<Delayed(WebCalls::Done<Result>)>& call) {
    std::optional<Result> answered;
    int answers = 0;
    // The callback writes to local variables by reference, which holds because the scheduler is
    // run to its end before this function returns. The Delayed that the call gives back is dropped
    // at once and the answer still arrives, so letting go of it does not cancel.
    call([&](Result result) {
      answered = std::move(result);
      ++answers;
    });
    EXPECT_EQ(answers, 0);
    scheduler->run_until_idle();
    EXPECT_EQ(answers, 1);
    // Without an answer the count above has already failed the test; an empty result is returned
    // so that the caller can carry on to its own checks.
    return answered ? std::move(*answered) : Result{};
  }

  // Passing the port makes requests for real host names arrive at the local server, whose
  // authority the transport accepts. The addresses that the core builds can thus be used
  // unchanged.
  std::shared_ptr<WebTransportService> transport_to(const TlsServer& server) {
    return std::make_shared<WebTransportService>(
        std::make_unique<TrustingTransport>(server.authority(), server.port()));
  }

  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  // Must stay below the scheduler: members are initialised in the order declared, and this one
  // takes its scheduling from it.
  WebCalls calls{scheduler->scheduling()};
};

// Gives the first header whose name matches exactly, upper and lower case included. A missing
// header and an empty one both come back as an empty text.
std::string web_header_of(const Received& request, const std::string& name) {
  for (const auto& [key, value] : request.headers) {
    if (key == name) return value;
  }
  return "";
}

TEST(WebCallsDirect, AnswerOnTheCallersThreadFromTheCore) {
  const auto books = WebCalls::sources(std::string("book"), "fr");
  ASSERT_FALSE(books.empty());
  EXPECT_TRUE(
      std::ranges::any_of(books, [](const bridge::WebSource& source) { return source.id == "openlibrary"; }));
  // Passing empty lists for the order and the choices is the same as passing none.
  EXPECT_EQ(WebCalls::sources(std::string("book"), "fr", {}, {}).size(), books.size());
  // The dashes are removed and the check digit holds: the first twelve digits, weighted 1 and 3 in
  // turn, sum to 71, and 9 brings that to 80.
  const auto isbn = WebCalls::code("978-2-203-00116-9");
  ASSERT_TRUE(isbn.has_value());
  EXPECT_EQ(isbn->digits, "9782203001169");
  EXPECT_FALSE(WebCalls::code("Objectif Lune").has_value());
}

TEST_F(WebCallsTest, CarriesASearchOfTheCoreToALocalHttpsServer) {
  TlsServer server([](const Received& request) -> Reply {
    // Any other path gets a 404, so a wrongly built address shows up as trouble in the page
    // instead of as a result.
    if (!request.target.starts_with("/search.json?")) return {404, {}, ""};
    return {200,
            {{"Content-Type", "application/json"}},
            R"({"numFound":1,"start":0,"docs":[{"key":"/works/OL1W","title":"Objectif Lune","cover_i":7}]})"};
  });
  const auto page = answer<bridge::WebPage>([&](auto done) {
    return calls.search({"openlibrary", "book", "Objectif Lune", 0, std::nullopt, "fr", {}},
                        transport_to(server), done);
  });
  ASSERT_EQ(page.trouble, std::nullopt);
  ASSERT_EQ(page.hits.size(), 1u);
  EXPECT_EQ(page.hits[0].title, "Objectif Lune");
  // Built from the cover number 7 in the reply, which itself contains no address.
  EXPECT_EQ(page.hits[0].thumbnail, "https://covers.openlibrary.org/b/id/7-M.jpg");
  const std::vector<Received> received = server.received();
  ASSERT_EQ(received.size(), 1u);
  // The end of the address shows the space sent as %20 and page 0 turned into offset 0 with 20
  // results a page.
  EXPECT_TRUE(received[0].target.ends_with("&q=Objectif%20Lune&limit=20&offset=0")) << received[0].target;
  EXPECT_TRUE(web_header_of(received[0], "User-Agent").starts_with("Quillex/"));

  // An unknown source comes back as trouble in the page, through the same callback as any other
  // answer, so callers have one path to handle.
  const auto unknown = answer<bridge::WebPage>([&](auto done) {
    return calls.search({"nothing", "book", "x", 0, std::nullopt, "fr", {}},
                        std::make_shared<WebTransportService>(), done);
  });
  EXPECT_EQ(unknown.trouble, (bridge::WebTrouble{bridge::WebTrouble::Unreadable{"no source nothing"}}));
}

// Tries the three moments at which an answer can become unwanted: before the call has run, after
// its request was made, and after the object that started it is gone. The server's count is
// cumulative, 0, then 1, then 2, while the count of answers stays at 0.
TEST_F(WebCallsTest, ACancelledCallOrOneWhoseCallsAreGoneNeverAnswers) {
  TlsServer server([](const Received&) -> Reply {
    return {200, {}, R"({"numFound":0,"start":0,"docs":[]})"};
  });
  const auto transport = transport_to(server);
  const bridge::WebSearch search{"openlibrary", "book", "Dune", 0, std::nullopt, "fr", {}};
  int answers = 0;
  const auto count = [&](bridge::WebPage) { ++answers; };

  calls.search(search, transport, count).cancel();
  scheduler->run_until_idle();
  EXPECT_TRUE(server.received().empty()) << "a call cancelled before its turn never reaches its source";

  Delayed sent = calls.search(search, transport, count);
  // Runs the request but not the delivery, so the cancel below comes when an answer already
  // exists. The request cannot be taken back, but its callback must still not run.
  scheduler->run_background();
  sent.cancel();
  scheduler->run_until_idle();
  EXPECT_EQ(server.received().size(), 1u);

  auto gone = std::make_unique<WebCalls>(scheduler->scheduling());
  gone->search(search, transport, count);
  scheduler->run_background();
  // The calls are destroyed with an answer waiting for delivery. Nothing cancels it by hand here:
  // going away has to be enough, as the callback may refer to things that went with its owner.
  gone.reset();
  scheduler->run_until_idle();
  EXPECT_EQ(server.received().size(), 2u);
  EXPECT_EQ(answers, 0);
}

// The BDGest hosts and the phone relay, all answered by one local server.
Reply web_bdgest_and_relay(const Received& request) {
  if (request.target == "/oauth/register") return {201, {}, R"({"client_id":"cl-1"})"};
  if (request.target == "/oauth/token")
    return {200, {}, R"({"access_token":"AT-9","refresh_token":"RT-9","expires_in":3600})"};
  if (request.target == "/oauth/revoke") return {200, {}, ""};
  if (request.target == "/mcp") {
    // The search is answered only with the token handed out by /oauth/token, so a page with hits
    // proves that the linked account was really used.
    if (web_header_of(request, "Authorization") != "Bearer AT-9") return {401, {}, ""};
    return {200,
            {{"Content-Type", "text/event-stream"}},
            R"({"jsonrpc":"2.0","id":1,"result":{"structuredContent":{"lignes":[)"
            R"({"id":12,"serie_titre":"Blake et Mortimer","tome":"1","titre":"Le Secret de l'Espadon"}]}}})"};
  }
  // The relay sends the code as a JSON number, while the test expects it back as text.
  if (request.target.starts_with("/qlx_scan/check.php?auth="))
    return {200, {}, R"({"eans":[9782203001015]})"};
  if (request.target == "/thumb.jpg") return {200, {}, "\xFF\xD8thumb"};
  return {404, {}, "not here"};
}

TEST_F(WebCallsTest, LinksAnAccountAndSearchesWithIt) {
  TlsServer server(web_bdgest_and_relay);
  const auto transport = transport_to(server);
  const auto begun = answer<bridge::WebAccountBegun>([&](auto done) {
    return calls.begin_account("bdgest", "http://127.0.0.1:9/callback", transport, done);
  });
  ASSERT_EQ(begun.trouble, std::nullopt);
  ASSERT_TRUE(begun.start);
  EXPECT_TRUE(begun.start->authorizeUrl.starts_with("https://online.bdgest.com/oauth/authorize?"));
  EXPECT_EQ(debug(*begun.start).find(begun.start->verifier), std::string::npos)
      << "the verifier is never shown";

  // The state in the callback address must be the one given at the start. With another one the
  // account is refused before the code is exchanged, so this step adds nothing to the server's
  // count.
  const auto wrong = answer<bridge::WebAccountOutcome>([&](auto done) {
    return calls.finish_account(*begun.start, "http://127.0.0.1:9/callback?code=c&state=other", transport,
                                done);
  });
  EXPECT_EQ(
      wrong.trouble,
      (bridge::WebTrouble{bridge::WebTrouble::Unreadable{"an answer whose state is not the one asked"}}));
  // The same start is used again: the refused answer before it has not used it up.
  const auto linked = answer<bridge::WebAccountOutcome>([&](auto done) {
    return calls.finish_account(
        *begun.start, "http://127.0.0.1:9/callback?code=c&state=" + begun.start->state, transport, done);
  });
  ASSERT_EQ(linked.trouble, std::nullopt);
  ASSERT_TRUE(linked.account);
  EXPECT_EQ(debug(linked).find("AT-9"), std::string::npos) << "the account is never shown";

  const auto page = answer<bridge::WebPage>([&](auto done) {
    return calls.search({"bdgest", "comics", "Espadon", 0, *linked.account, "fr", {}}, transport, done);
  });
  ASSERT_EQ(page.trouble, std::nullopt);
  ASSERT_EQ(page.hits.size(), 1u);
  EXPECT_EQ(page.hits[0].title, "Le Secret de l'Espadon");

  // The token was given 3600 seconds, so the account comes back unchanged and no request is made.
  const auto kept = answer<bridge::WebAccountOutcome>(
      [&](auto done) { return calls.refresh_account("bdgest", *linked.account, false, transport, done); });
  EXPECT_EQ(kept.account, linked.account) << "an hour left: nothing is due";
  const auto unlinked = answer<std::optional<bridge::WebTrouble>>(
      [&](auto done) { return calls.unlink_account("bdgest", *linked.account, transport, done); });
  EXPECT_EQ(unlinked, std::nullopt);
  const std::vector<Received> received = server.received();
  // Six calls lead to four requests: registering, the token, the search and the revoking. The
  // refused callback and the refresh that was not due needed none.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[3].target, "/oauth/revoke");
  // The refresh token is the one revoked, together with the client id received when registering.
  EXPECT_EQ(received[3].body, "token=RT-9&token_type_hint=refresh_token&client_id=cl-1");
}

TEST_F(WebCallsTest, AsksThePhoneRelayAndFetchesThumbnails) {
  TlsServer server(web_bdgest_and_relay);
  const auto transport = transport_to(server);
  const auto codes = answer<bridge::WebPhoneCodes>([&](auto done) {
    return calls.phone_codes("https://scan.quillex.app", bridge::webPhoneAuth(), transport, done);
  });
  EXPECT_EQ(codes.trouble, std::nullopt);
  EXPECT_EQ(codes.codes, std::vector<std::string>{"9782203001015"});
  // The server would answer this identifier like the other one, as it looks no further than the
  // start of the address. The refusal is therefore made on the calling side.
  const auto refused = answer<bridge::WebPhoneCodes>([&](auto done) {
    return calls.phone_codes("https://scan.quillex.app", "not-accepted", transport, done);
  });
  EXPECT_EQ(refused.trouble,
            (bridge::WebTrouble{bridge::WebTrouble::Unreadable{"not an identifier of the page"}}));

  const std::string base = "https://localhost:" + std::to_string(server.port());
  // This transport is given no port, so addresses are followed as written; the base above carries
  // the server's real port.
  auto plain = std::make_shared<WebTransportService>(std::make_unique<TrustingTransport>(server.authority()));
  const auto thumbnail = answer<std::optional<bridge::Bytes>>(
      [&](auto done) { return calls.thumbnail(base + "/thumb.jpg", plain, done); });
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(std::string(thumbnail->begin(), thumbnail->end()), "\xFF\xD8thumb");
  // A missing image, an address that is not https and one that cannot be parsed all end as an
  // empty optional. The caller learns that there is no thumbnail, not why.
  for (const std::string& address : std::vector<std::string>{
           base + "/missing.jpg", "http://localhost/thumb.jpg", "https://[not an address"})
    EXPECT_EQ(answer<std::optional<bridge::Bytes>>(
                  [&](auto done) { return calls.thumbnail(address, plain, done); }),
              std::nullopt)
        << address;
  const std::vector<Received> received = server.received();
  ASSERT_FALSE(received.empty());
  EXPECT_TRUE(web_header_of(received.back(), "User-Agent").starts_with("Quillex/"));
}

// Answers 404 and keeps where it was asked from: off the main thread, with the stack it was given.
class WhereTransport final : public bridge::WebTransport {
 public:
  bridge::WebResponse send(const bridge::WebRequest&) override {
    // Runs on whichever thread sends the request, so comparing the current thread with the
    // remembered one tells whether the call left the main thread.
    off_main = QThread::currentThread() != main;
    pthread_attr_t attributes;
    // Should the attributes not be readable, stack stays 0 and the size check in the test fails
    // instead of passing unmeasured.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      std::size_t bytes = 0;
      pthread_attr_getstacksize(&attributes, &bytes);
      stack = bytes;
      pthread_attr_destroy(&attributes);
    }
    return {404, {}, {}};
  }
  // Taken when the object is made, so it has to be made on the main thread.
  QThread* main = QThread::currentThread();
  // Atomic because the runner's thread writes these and the main thread reads them.
  std::atomic<bool> off_main{false};
  std::atomic<std::size_t> stack{0};
};

TEST(WebCallsOnQt, RunOffTheMainThreadWithTheStackTheCoresReadersNeed) {
  application();
  auto scheduler = std::make_shared<QtScheduler>();
  const WebCalls calls(scheduler->scheduling());
  auto transport = std::make_shared<WhereTransport>();
  std::optional<bridge::WebBadgePage> page;
  calls.badges({"bdgest", "comics", "Hergé", 0, "key", "fr", {}}, "author", transport,
               [&](bridge::WebBadgePage answered) { page = std::move(answered); });
  // The answer comes through the event loop, so the test has to keep it turning while it waits.
  // The variable it fills outlives that wait.
  WAIT_FOR(page.has_value(), 20000);
  EXPECT_EQ(page->trouble, (bridge::WebTrouble{bridge::WebTrouble::Failed{404}}));
  EXPECT_TRUE(transport->off_main);
  // 8 shifted left by 20 bits is 8,388,608 bytes, or 8 MiB. The value measured is the stack of the
  // thread that ran the request.
  EXPECT_GE(transport->stack, std::size_t{8} << 20);
}

TEST_F(WebCallsTest, AddsChosenResultsToABase) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quillex-web-calls-add-" + std::to_string(::getpid()));
  // Leftovers from an interrupted run under the same process id would add to the counts, so the
  // folder starts empty.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "images");
  const std::string path = (dir / "demo.quillex").string();
  bridge::CollectionBase::open(path, false);
  core_services::DemoCollection::write(CollectionStore(path, false), 3, "mac-1", 5, {});
  std::string family;
  {
    // The store lives in a block of its own and is closed before the add opens the same base by
    // its path.
    CollectionStore store(path, false);
    family = store.families().at(0).id;
  }
  auto transport = std::make_shared<WebTransportService>();
  const WebAddTarget target{family, std::nullopt, {}, "fr", "2026-03-01T10:00:00.000Z", "mac-1"};
  using Added = std::expected<WebAddOutcome, bridge::BaseProblem>;
  const Added added = answer<Added>([&](auto done) {
    return calls.add({{R"({"id":"1","source":"bnf","title":"Un titre"})", true, std::nullopt}}, path, target,
                     transport, (dir / "images").string(), fresh_cancel_flag(), {}, done);
  });
  ASSERT_TRUE(added.has_value()) << added.error().message;
  EXPECT_EQ(added->cards.size(), 1u);
  EXPECT_TRUE(added->failed.empty());
  // The undo comes back with the outcome and is already marked as written, so the caller receives
  // a step that has been carried out.
  ASSERT_TRUE(added->undo);
  EXPECT_TRUE(added->undo->is_written());
  {
    CollectionStore store(path, false);
    // The demo wrote 3 cards and the add one more. A new store is opened to count them, so the
    // figure comes from the file and not from anything kept in memory.
    EXPECT_EQ(store.card_count(family), 4);
    EXPECT_EQ(core_services::web_known(store, family).sources.size(), 1u);
  }

  // Even with no results to add, the base is opened, so a missing file is reported as a problem
  // and not passed over as an add of nothing. The message is SQLite's own.
  const Added absent = answer<Added>([&](auto done) {
    return calls.add({}, (dir / "absent.quillex").string(), target, transport, (dir / "images").string(),
                     fresh_cancel_flag(), {}, done);
  });
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error(),
            bridge::BaseProblem(bridge::BaseProblem::Case::Refused, "unable to open database file"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillex::app
