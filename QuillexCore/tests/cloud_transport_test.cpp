// The core's requests of a pass carried to the account service: below the API's address with their query as
// written, the session's bearer in place of any authorization they carried, every HTTP answer handed back.
#include <gtest/gtest.h>
#include <strings.h>

#include "QuillexCore/services/core_sync.hpp"
#include "QuillexCore/testing/tls_server.hpp"

namespace quillex::core_services {
namespace {

using testing::Received;
using testing::Reply;
using testing::TlsServer;

// Names match whatever their case, and repeated headers are all kept in order. Comparing the
// result with a one-element vector therefore also proves that no second header of that name was
// sent.
std::vector<std::string> named(const Received& request, const char* name) {
  std::vector<std::string> values;
  for (const auto& [key, value] : request.headers)
    if (strcasecmp(key.c_str(), name) == 0) values.push_back(value);
  return values;
}

bridge::Bytes bytes(std::string_view text) { return bridge::Bytes(text.begin(), text.end()); }

TEST(CloudTransport, CarriesThePassesRequestsWithTheSessionsBearerAndHandsBackEveryAnswer) {
  TlsServer server([](const Received& request) {
    // The target includes the "/v1" prefix, so this branch answers only if the service joined its
    // base and the path "busy" correctly.
    if (request.target == "/v1/busy") return Reply{503, {{"Retry-After", "5"}}, "later"};
    return Reply{200, {}, "ok"};
  });
  // One transport serves every service here; the token is given to each service, not to the
  // transport.
  const auto transport = std::make_shared<AuthorityTransport>(server.authority());
  const std::string api = "https://127.0.0.1:" + std::to_string(server.port()) + "/v1";
  CloudTransportService signed_in(api, "secret-token", transport);
  CloudTransportService anonymous(api, std::nullopt, transport);

  // The lowercase header name checks that replacement ignores case; the escaped slash and second
  // question mark would reveal any rewriting of the query.
  const bridge::CloudResponse read =
      signed_in.send({"GET", "/journals/j1?after=3&x=a%2Fb?c", {{"authorization", "Basic other"}}, {}});
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.body, bytes("ok"));
  // This path has no leading slash, unlike the others, and must still arrive as /v1/busy. The 503
  // is returned as a value, not thrown.
  const bridge::CloudResponse busy = signed_in.send({"POST", "busy", {{"X-Kind", "a"}}, bytes("{\"n\":1}")});
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.body, bytes("later"));
  EXPECT_TRUE(std::ranges::any_of(busy.headers, [](const bridge::CloudHeader& header) {
    return strcasecmp(header.name.c_str(), "Retry-After") == 0 && header.value == "5";
  }));
  (void)anonymous.send({"GET", "/journals/meta", {{"Authorization", "Basic kept"}}, {}});

  const std::vector<Received> received = server.received();
  // Three sends give exactly three requests, so the 503 with its Retry-After was not retried by
  // the transport. The assertion also guards the indexing below.
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].target, "/v1/journals/j1?after=3&x=a%2Fb?c");
  EXPECT_EQ(named(received[0], "Authorization"), std::vector<std::string>{"Bearer secret-token"});
  EXPECT_TRUE(received[0].body.empty());
  EXPECT_EQ(received[1].method, "POST");
  EXPECT_EQ(received[1].body, "{\"n\":1}");
  EXPECT_EQ(named(received[1], "X-Kind"), std::vector<std::string>{"a"});
  // Without a token the caller's own authorization passes through unchanged.
  EXPECT_EQ(named(received[2], "Authorization"), std::vector<std::string>{"Basic kept"});

  // No answer at all: the core is told the service did not answer.
  CloudTransportService nowhere("https://127.0.0.1:1/v1", "secret-token", transport);
  // Only a missing answer throws. If send returns, the failure is recorded; an exception of
  // another type escapes the catch and fails the test too.
  try {
    (void)nowhere.send({"GET", "/journals/meta", {}, {}});
    ADD_FAILURE() << "an unreachable service answered";
  } catch (const bridge::CloudUnreachable& unreachable) {
    // std::get throws if the value holds another alternative, so this line checks the kind of
    // error as well as its message.
    EXPECT_FALSE(std::get<bridge::CloudUnreachable::Unreachable>(unreachable.value).message.empty());
  }
}

}  // namespace
}  // namespace quillex::core_services
