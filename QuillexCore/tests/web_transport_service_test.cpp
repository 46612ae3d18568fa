#include "QuillexCore/services/web_transport_service.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "QuillexCore/testing/tls_server.hpp"

namespace quillex::core_services {
namespace {

using testing::Received;
using testing::Reply;
using testing::TlsServer;
using testing::TrustingTransport;

TEST(WebCatalog, DirectCallsAnswerOnTheCallersThreadFromTheCore) {
  const auto books = web_catalog::sources(std::string("book"), "fr");
  ASSERT_FALSE(books.empty());
  EXPECT_TRUE(
      std::ranges::any_of(books, [](const bridge::WebSource& source) { return source.id == "openlibrary"; }));
  EXPECT_EQ(web_catalog::sources(std::string("book"), "fr", {}, {}).size(), books.size());
  const auto isbn = web_catalog::code("978-2-203-00116-9");
  ASSERT_TRUE(isbn.has_value());
  EXPECT_EQ(isbn->digits, "9782203001169");
  EXPECT_FALSE(web_catalog::code("Objectif Lune").has_value());
}

TEST(WebTransportService, CarriesASearchOfTheCoreToALocalHttpsServerOnItsOwnThread) {
  TlsServer server([](const Received& request) -> Reply {
    if (!request.target.starts_with("/search.json?")) return {404, {}, ""};
    return {200,
            {{"Content-Type", "application/json"}},
            R"({"numFound":1,"start":0,"docs":[{"key":"/works/OL1W","title":"Objectif Lune","cover_i":7}]})"};
  });
  auto transport = std::make_shared<WebTransportService>(
      std::make_unique<TrustingTransport>(server.authority(), server.port()));
  const bridge::WebPage page =
      web_catalog::search({"openlibrary", "book", "Objectif Lune", 0, std::nullopt, "fr", {}}, transport)
          .get();
  ASSERT_EQ(page.trouble, std::nullopt);
  ASSERT_EQ(page.hits.size(), 1u);
  EXPECT_EQ(page.hits[0].title, "Objectif Lune");
  EXPECT_EQ(page.hits[0].thumbnail, "https://covers.openlibrary.org/b/id/7-M.jpg");
  const std::vector<Received> received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].target.ends_with("&q=Objectif%20Lune&limit=20&offset=0")) << received[0].target;
  bool named = false;
  for (const auto& [name, value] : received[0].headers)
    named |= name == "User-Agent" && value.starts_with("Quillex/");
  EXPECT_TRUE(named);
}

TEST(WebTransportService, TellsWhatDidNotReachASource) {
  WebTransportService transport;
  try {
    transport.send({"GET", "http://openlibrary.org/", {}, {}, 15});
    FAIL() << "an address of HTTP was sent";
  } catch (const bridge::WebUnreachable& unreachable) {
    EXPECT_EQ(std::get<bridge::WebUnreachable::Unreachable>(unreachable.value).message,
              "not an address of HTTPS: http://openlibrary.org/");
  }
  const bridge::WebPage unknown = web_catalog::search({"nothing", "book", "x", 0, std::nullopt, "fr", {}},
                                                      std::make_shared<WebTransportService>())
                                      .get();
  EXPECT_EQ(unknown.trouble, (bridge::WebTrouble{bridge::WebTrouble::Unreadable{"no source nothing"}}));
}

std::string header(const Received& request, const std::string& name) {
  for (const auto& [key, value] : request.headers) {
    if (key == name) return value;
  }
  return "";
}

// The BDGest hosts and the phone relay, all answered by one local server.
Reply bdgest_and_relay(const Received& request) {
  if (request.target == "/oauth/register") return {201, {}, R"({"client_id":"cl-1"})"};
  if (request.target == "/oauth/token")
    return {200, {}, R"({"access_token":"AT-9","refresh_token":"RT-9","expires_in":3600})"};
  if (request.target == "/oauth/revoke") return {200, {}, ""};
  if (request.target == "/mcp") {
    if (header(request, "Authorization") != "Bearer AT-9") return {401, {}, ""};
    return {200,
            {{"Content-Type", "text/event-stream"}},
            R"({"jsonrpc":"2.0","id":1,"result":{"structuredContent":{"lignes":[)"
            R"({"id":12,"serie_titre":"Blake et Mortimer","tome":"1","titre":"Le Secret de l'Espadon"}]}}})"};
  }
  if (request.target.starts_with("/qlx_scan/check.php?auth="))
    return {200, {}, R"({"eans":[9782203001015]})"};
  if (request.target == "/thumb.jpg") return {200, {}, "\xFF\xD8thumb"};
  return {404, {}, "not here"};
}

TEST(WebTransportService, LinksAnAccountAndSearchesWithIt) {
  TlsServer server(bdgest_and_relay);
  auto transport = std::make_shared<WebTransportService>(
      std::make_unique<TrustingTransport>(server.authority(), server.port()));
  const bridge::WebAccountBegun begun =
      web_catalog::begin_account("bdgest", "http://127.0.0.1:9/callback", transport).get();
  ASSERT_EQ(begun.trouble, std::nullopt);
  ASSERT_TRUE(begun.start);
  EXPECT_TRUE(begun.start->authorizeUrl.starts_with("https://online.bdgest.com/oauth/authorize?"));
  EXPECT_EQ(debug(*begun.start).find(begun.start->verifier), std::string::npos)
      << "the verifier is never shown";

  const bridge::WebAccountOutcome wrong =
      web_catalog::finish_account(*begun.start, "http://127.0.0.1:9/callback?code=c&state=other", transport)
          .get();
  EXPECT_EQ(
      wrong.trouble,
      (bridge::WebTrouble{bridge::WebTrouble::Unreadable{"an answer whose state is not the one asked"}}));
  const bridge::WebAccountOutcome linked =
      web_catalog::finish_account(*begun.start,
                                  "http://127.0.0.1:9/callback?code=c&state=" + begun.start->state, transport)
          .get();
  ASSERT_EQ(linked.trouble, std::nullopt);
  ASSERT_TRUE(linked.account);
  EXPECT_EQ(debug(linked).find("AT-9"), std::string::npos) << "the account is never shown";

  const bridge::WebPage page =
      web_catalog::search({"bdgest", "comics", "Espadon", 0, *linked.account, "fr", {}}, transport).get();
  ASSERT_EQ(page.trouble, std::nullopt);
  ASSERT_EQ(page.hits.size(), 1u);
  EXPECT_EQ(page.hits[0].title, "Le Secret de l'Espadon");

  const bridge::WebAccountOutcome kept =
      web_catalog::refresh_account("bdgest", *linked.account, false, transport).get();
  EXPECT_EQ(kept.account, linked.account) << "an hour left: nothing is due";
  web_catalog::unlink_account("bdgest", *linked.account, transport).get();
  const std::vector<Received> received = server.received();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[3].target, "/oauth/revoke");
  EXPECT_EQ(received[3].body, "token=RT-9&token_type_hint=refresh_token&client_id=cl-1");
}

TEST(WebTransportService, AsksThePhoneRelayAndFetchesThumbnails) {
  TlsServer server(bdgest_and_relay);
  auto transport = std::make_shared<WebTransportService>(
      std::make_unique<TrustingTransport>(server.authority(), server.port()));
  const bridge::WebPhoneCodes codes = web_catalog::phone_codes(bridge::webPhoneAuth(), transport).get();
  EXPECT_EQ(codes.trouble, std::nullopt);
  EXPECT_EQ(codes.codes, std::vector<std::string>{"9782203001015"});
  EXPECT_EQ(web_catalog::phone_codes("not-accepted", transport).get().trouble,
            (bridge::WebTrouble{bridge::WebTrouble::Unreadable{"not an identifier of the page"}}));

  const std::string base = "https://localhost:" + std::to_string(server.port());
  auto plain = std::make_shared<WebTransportService>(std::make_unique<TrustingTransport>(server.authority()));
  const std::optional<bridge::Bytes> thumbnail = web_catalog::thumbnail(base + "/thumb.jpg", plain).get();
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(std::string(thumbnail->begin(), thumbnail->end()), "\xFF\xD8thumb");
  for (const std::string& address : std::vector<std::string>{
           base + "/missing.jpg", "http://localhost/thumb.jpg", "https://[not an address"})
    EXPECT_EQ(web_catalog::thumbnail(address, plain).get(), std::nullopt) << address;
  const std::vector<Received> received = server.received();
  ASSERT_FALSE(received.empty());
  EXPECT_TRUE(header(received.back(), "User-Agent").starts_with("Quillex/"));
}

// Answers 404 and keeps the name of the thread that sent.
class NamingTransport final : public bridge::WebTransport {
 public:
  bridge::WebResponse send(const bridge::WebRequest&) override {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    thread = name;
    return {404, {}, {}};
  }
  std::string thread;
};

TEST(WebTransportService, RunsEachCallOnANamedThreadOfItsOwn) {
  auto transport = std::make_shared<NamingTransport>();
  const bridge::WebBadgePage page =
      web_catalog::badges({"bdgest", "comics", "Hergé", 0, "key", "fr", {}}, "author", transport).get();
  EXPECT_EQ(page.trouble, (bridge::WebTrouble{bridge::WebTrouble::Failed{404}}));
  EXPECT_EQ(transport->thread, "Quillex core");
}

class NoObserver final : public bridge::WebAddObserver {
 public:
  void progress(std::uint32_t, std::uint32_t) override {}
  bool cancelled() override { return false; }
};

TEST(WebTransportService, AddsChosenResultsToABaseOnItsOwnThread) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quillex-web-add-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "images");
  const std::string path = (dir / "demo.quillex").string();
  bridge::CollectionBase::open(path, false);
  DemoCollection::write(CollectionStore(path, false), 3, "mac-1", 5, {});
  std::string family;
  {
    CollectionStore store(path, false);
    family = store.families().at(0).id;
  }
  auto transport = std::make_shared<WebTransportService>();
  const WebAddTarget target{family, std::nullopt, {}, "fr", "2026-03-01T10:00:00.000Z", "mac-1"};
  const WebAddOutcome added =
      web_catalog::add({{R"({"id":"1","source":"bnf","title":"Un titre"})", true, std::nullopt}}, path,
                       target, transport, (dir / "images").string(), std::make_shared<NoObserver>())
          .get();
  EXPECT_EQ(added.cards.size(), 1u);
  EXPECT_TRUE(added.failed.empty());
  ASSERT_TRUE(added.undo);
  EXPECT_TRUE(added.undo->is_written());
  CollectionStore store(path, false);
  EXPECT_EQ(store.card_count(family), 4);
  EXPECT_EQ(web_known(store, family).sources.size(), 1u);

  EXPECT_THROW(web_catalog::add({}, (dir / "absent.quillex").string(), target, transport,
                                (dir / "images").string(), std::make_shared<NoObserver>())
                   .get(),
               bridge::BaseProblem);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillex::core_services
