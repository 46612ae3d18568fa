#include "web_transport_service.hpp"

#include <gtest/gtest.h>

#include "tls_server.hpp"

namespace quillex::core_services {
namespace {

using testing::Received;
using testing::Reply;
using testing::TlsServer;
using testing::TrustingTransport;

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

}  // namespace
}  // namespace quillex::core_services
