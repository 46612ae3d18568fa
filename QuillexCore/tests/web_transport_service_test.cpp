#include "QuillexCore/services/web_transport_service.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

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
  std::thread serving([&] { site.listen_after_bind(); });
  while (!site.is_running()) std::this_thread::yield();
  const std::string at = "http://127.0.0.1:" + std::to_string(port);

  SiteAddressCheck check;
  EXPECT_EQ(check.read(at + "/quillex-site.js?quillex"), bridge::Bytes({'s', 'i', 't', 'e'}));
  EXPECT_EQ(check.read(at + "/moved"), bridge::Bytes({'s', 'i', 't', 'e'}));
  EXPECT_EQ(check.read(at + "/absent"), std::nullopt);
  EXPECT_EQ(check.read("ftp://127.0.0.1:" + std::to_string(port) + "/quillex-site.js"), std::nullopt);
  EXPECT_EQ(check.read("file:///etc/hostname"), std::nullopt);
  EXPECT_EQ(asked_cache, (std::vector<std::string>{"no-cache", "no-cache"}));
  site.stop();
  serving.join();

  // Every other transport still refuses plain HTTP.
  EXPECT_FALSE(CurlWebTransport().send({"GET", at + "/quillex-site.js", {}, {}, 5}));
}

}  // namespace
}  // namespace quillex::core_services
