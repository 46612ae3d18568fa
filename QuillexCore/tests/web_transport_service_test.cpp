/*
 * Checks which addresses each way of fetching takes: the service throws for one that is not HTTPS,
 * the site check also reads plain HTTP and gives bytes or nothing, and the curl transport takes
 * plain HTTP for this computer when built for that. The last two tests bind an httplib server to a
 * free loopback port, serve it from a second thread, then stop and join it.
 */
#include "QuillexCore/services/web_transport_service.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <thread>

namespace quillex::core_services {
namespace {

TEST(WebTransportService, TellsWhatDidNotReachASource) {
  WebTransportService transport;
  try {
    transport.send({"GET", "http://openlibrary.org/", {}, {}, 15});
    FAIL() << "an address of HTTP was sent";
  } catch (const bridge::WebUnreachable& unreachable) {
    EXPECT_EQ(std::get<bridge::WebUnreachable::Unreachable>(unreachable.value).message,
              "not an address of HTTPS: http://openlibrary.org/");
  }
}

TEST(SiteAddressCheck, ReadsTheSitesOwnAddressOverPlainHttpAndNothingButA200) {
  httplib::Server site;
  std::vector<std::string> asked_cache;
  site.Get("/quillex-site.js", [&](const httplib::Request& request, httplib::Response& response) {
    asked_cache.push_back(request.get_header_value("Cache-Control"));
    response.set_content("site", "text/javascript");
  });
  site.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/quillex-site.js");
  });
  const int port = site.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // Listening blocks until stop(), hence the second thread; the port is bound and checked first,
  // so a failed bind ends the test before there is a thread to join.
  std::thread serving([&] { site.listen_after_bind(); });
  while (!site.is_running()) std::this_thread::yield();
  const std::string at = "http://127.0.0.1:" + std::to_string(port);

  SiteAddressCheck check;
  EXPECT_EQ(check.read(at + "/quillex-site.js?quillex"), bridge::Bytes({'s', 'i', 't', 'e'}));
  EXPECT_EQ(check.read(at + "/moved"), bridge::Bytes({'s', 'i', 't', 'e'}));
  EXPECT_EQ(check.read(at + "/absent"), std::nullopt);
  EXPECT_EQ(check.read("ftp://127.0.0.1:" + std::to_string(port) + "/quillex-site.js"), std::nullopt);
  EXPECT_EQ(check.read("file:///etc/hostname"), std::nullopt);
  // One entry is from the direct read and one from the redirect of /moved, so the header goes
  // along when a redirect is followed; the other three reads add none.
  EXPECT_EQ(asked_cache, (std::vector<std::string>{"no-cache", "no-cache"}));
  site.stop();
  serving.join();

  // Every other transport still refuses plain HTTP.
  EXPECT_FALSE(CurlWebTransport().send({"GET", at + "/quillex-site.js", {}, {}, 5}));
}

TEST(CurlWebTransport, SendsPlainHttpToThisComputerAloneWhenAskedAndNeverThroughAProxy) {
  httplib::Server local;
  local.set_keep_alive_max_count(1);
  local.Get("/feed", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("local", "text/plain");
  });
  local.Get("/elsewhere", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("http://127.0.0.1:9/feed");
  });
  const int port = local.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { local.listen_after_bind(); });
  while (!local.is_running()) std::this_thread::yield();
  const std::string at = ":" + std::to_string(port);

  // A proxy of the environment would carry the request off this computer; it is not used.
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  // libcurl looks up http_proxy when it sends, so the variable stays set for the whole loop; were
  // it obeyed, the requests would go to port 9 instead of the server's.
  const std::unique_ptr<CurlWebTransport> transport = CurlWebTransport::with_local_http();
  for (const std::string host : {"127.0.0.1", "localhost", "LOCALHOST"}) {
    const auto answer = transport->send({"GET", "http://" + host + at + "/feed", {}, {}, 5});
    ASSERT_TRUE(answer) << host << ": " << answer.error().message;
    EXPECT_EQ(answer->body, "local");
  }
  ::unsetenv("http_proxy");
  const auto redirected = transport->send({"GET", "http://127.0.0.1" + at + "/elsewhere", {}, {}, 5});
  EXPECT_FALSE(redirected) << "a redirect goes to HTTPS only";
  for (const std::string& address :
       {"http://example.invalid" + at + "/feed", "http://127.0.0.1@example.invalid" + at + "/feed",
        "http://127.0.0.1.example.invalid" + at + "/feed"}) {
    const auto refused = transport->send({"GET", address, {}, {}, 5});
    ASSERT_FALSE(refused) << address;
    EXPECT_EQ(refused.error().message, "not an address of HTTPS: " + address);
  }
  local.stop();
  serving.join();
}

}  // namespace
}  // namespace quillex::core_services
