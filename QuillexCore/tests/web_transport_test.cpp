/*
 * Runs the curl transport against a TLS server inside the test, whose answers are picked by the
 * path and method of the request. Each test starts a server, hands its authority to a transport
 * that trusts it, sends requests one at a time and compares the answers, or the requests the
 * server recorded, in the order sent. Bounds on size and headers, and the refusal of untrusted or
 * plain addresses, are checked by the failures they give.
 */
#include "QuillexCore/services/web_transport.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "QuillexCore/testing/tls_server.hpp"

namespace quillex::core_services {
namespace {

using boundary::WebRequest;
using testing::Received;
using testing::Reply;
using testing::TlsServer;
using testing::TrustingTransport;

// Paths are tested before the method, so a POST to /large would get the large page, not an echo; a
// path not named here, such as /put, gets the echo or "hello".
Reply answer(const Received& request) {
  if (request.target == "/missing") return {404, {}, "nothing here"};
  if (request.target == "/moved") return {302, {{"Location", "/hello"}}, ""};
  if (request.target == "/large") return {200, {}, std::string(CurlWebTransport::kLargestAnswer + 1, 'x')};
  if (request.target == "/image")
    return {200, {{"Content-Type", "image/jpeg"}}, std::string(CurlWebTransport::kLargestAnswer + 1, 'x')};
  if (request.method == "POST") return {200, {}, "echo:" + request.body};
  return {200, {{"X-Answer", " yes "}, {"Retry-After", "2"}}, "hello"};
}

// The first header of the name is returned, in whatever case it was sent; "(absent)" keeps a
// missing header apart from one with an empty value.
std::string value_of(const Received& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (strcasecmp(key.c_str(), std::string(name).c_str()) == 0) return value;
  }
  return "(absent)";
}

TEST(CurlWebTransport, CarriesRequestsToALocalHttpsServer) {
  TlsServer server(answer);
  TrustingTransport transport(server.authority());
  const std::string root = "https://localhost:" + std::to_string(server.port());

  const auto hello = transport.send(
      {"GET", root + "/hello", {{"User-Agent", "Quillex/test"}, {"X-Key", "a"}, {"x-key", "b"}}, "", 15});
  ASSERT_TRUE(hello) << hello.error().message;
  EXPECT_EQ(hello->status, 200);
  EXPECT_EQ(hello->body, "hello");
  bool found = false;
  // The server sends the value as " yes ", so finding "yes" shows that the blanks around a value
  // are dropped.
  for (const auto& header : hello->headers) found |= header.name == "X-Answer" && header.value == "yes";
  EXPECT_TRUE(found);

  const auto missing = transport.send({"GET", root + "/missing", {}, "", 15});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, "nothing here");

  const auto posted =
      transport.send({"POST", root + "/form", {{"Content-Type", "application/json"}}, "{\"a\":1}", 15});
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->body, "echo:{\"a\":1}");

  const auto moved = transport.send({"GET", root + "/moved", {}, "", 15});
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->body, "hello") << "the answer handed back is the final one";

  // /large and /image send the same body, one byte over kLargestAnswer; only the image/jpeg type
  // of the second earns it the higher bound.
  const auto large = transport.send({"GET", root + "/large", {}, "", 15});
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().message, CurlWebTransport::kTooLarge) << "a page is bounded far below an image";
  const auto image = transport.send({"GET", root + "/image", {}, "", 15});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->body.size(), CurlWebTransport::kLargestAnswer + 1);
  // The account's pages take the image bound whatever their type.
  AuthorityTransport account(server.authority(), CurlWebTransport::kLargestImage);
  const auto page = account.send({"GET", root + "/large", {}, "", 15});
  ASSERT_TRUE(page) << page.error().message;
  EXPECT_EQ(page->body.size(), CurlWebTransport::kLargestAnswer + 1);

  const std::vector<Received> received = server.received();
  // Indices 0 to 2 are /hello, /missing and the POST to /form; the size is checked first because
  // reading past the end would be undefined.
  ASSERT_GE(received.size(), 3u);
  EXPECT_EQ(value_of(received[0], "User-Agent"), "Quillex/test");
  EXPECT_EQ(value_of(received[0], "X-Key"), "b") << "a later header of a name replaces an earlier one";
  EXPECT_EQ(value_of(received[0], "Accept"), "(absent)") << "the transport adds no header of its own";
  EXPECT_EQ(received[0].method, "GET");
  EXPECT_EQ(received[2].method, "POST");
  EXPECT_EQ(value_of(received[2], "Content-Type"), "application/json");
}

TEST(CurlWebTransport, AnnouncesTheLengthOfEveryBodyAMethodCarriesEvenAnEmptyOne) {
  TlsServer server(answer);
  TrustingTransport transport(server.authority());
  const std::string root = "https://localhost:" + std::to_string(server.port());
  // A method whose requests carry content says "0" for none: a server may otherwise wait for a body until
  // the connection closes. The others announce nothing.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"PUT", "", "0"},    {"POST", "", "0"},       {"PATCH", "", "0"},
      {"PUT", "abc", "3"}, {"GET", "", "(absent)"}, {"DELETE", "", "(absent)"}};
  for (const auto& [method, body, length] : cases) {
    ASSERT_TRUE(transport.send({method, root + "/put", {}, body, 15})) << method;
  }
  const std::vector<Received> received = server.received();
  ASSERT_EQ(received.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [method, body, length] = cases[i];
    SCOPED_TRACE(method + " with \"" + body + "\"");
    EXPECT_EQ(received[i].method, method);
    EXPECT_EQ(value_of(received[i], "Content-Length"), length);
    // A chunked body would announce no length, and libcurl by itself gives a POST a form
    // Content-Type; neither may show up here.
    EXPECT_EQ(value_of(received[i], "Transfer-Encoding"), "(absent)");
    EXPECT_EQ(value_of(received[i], "Content-Type"), "(absent)");
    EXPECT_EQ(received[i].body, body);
  }
}

TEST(CurlWebTransport, ReadsTheHeadersOfAnAnswerUpToABoundTrailersAndRedirectsIncluded) {
  // Far more trailer lines than any bound, after a chunked body; and redirects whose heads are each under
  // libcurl's own bound of one head but together over the transport's.
  constexpr std::size_t kEndless = 64 * 1024 * 1024;
  // Written by the server's side while the transfer runs and read by the test, hence atomic;
  // declared before the server so that it is destroyed after it.
  std::atomic<std::size_t> trailers_sent{0};
  TlsServer server([&](const Received& request) {
    if (request.target.starts_with("/hop/")) {
      const int hop = std::stoi(request.target.substr(5));
      if (hop == 10) return Reply{200, {}, "arrived"};
      return Reply{
          302, {{"Location", "/hop/" + std::to_string(hop + 1)}, {"X-Pad", std::string(60'000, 'p')}}, ""};
    }
    // The body ends with the zero chunk but without the blank line that closes the trailers, so
    // whatever the stream sends next is read as trailer lines.
    Reply reply{200, {{"Transfer-Encoding", "chunked"}}, "5\r\nhello\r\n0\r\n"};
    reply.stream = [&]() -> std::string {
      if (trailers_sent >= kEndless) return {};
      // One line is 11 + 50 + 2 = 63 bytes, so a block is 1041 lines or 65,583 bytes, and 1024
      // blocks reach kEndless. The last one adds the blank line, so a transport without a bound
      // would end up with a complete answer.
      std::string lines;
      while (lines.size() < 65'536) lines += "X-Trailer: " + std::string(50, 't') + "\r\n";
      trailers_sent += lines.size();
      return trailers_sent >= kEndless ? lines + "\r\n" : lines;
    };
    return reply;
  });
  TrustingTransport transport(server.authority());
  const std::string root = "https://localhost:" + std::to_string(server.port());

  const auto trailed = transport.send({"GET", root + "/trailers", {}, "", 120});
  ASSERT_FALSE(trailed) << "an answer read with all its " << trailers_sent << " bytes of trailers";
  EXPECT_EQ(trailed.error().message, CurlWebTransport::kTooLarge);
  EXPECT_LT(trailers_sent, kEndless) << "the transport stopped reading them";

  // From /hop/1 nine redirects of some 60,000 bytes each come to over 540,000 before "arrived";
  // from /hop/8 just hops 8 and 9 redirect, about 120,000. The bound lies between the two.
  const auto redirected = transport.send({"GET", root + "/hop/1", {}, "", 120});
  ASSERT_FALSE(redirected) << "an answer read after nine large heads: " << redirected->body;
  EXPECT_EQ(redirected.error().message, CurlWebTransport::kTooLarge);
  // Two such redirects stay within the bound.
  const auto short_chain = transport.send({"GET", root + "/hop/8", {}, "", 120});
  ASSERT_TRUE(short_chain) << short_chain.error().message;
  EXPECT_EQ(short_chain->body, "arrived");
}

TEST(CurlWebTransport, RefusesWhatIsNotHttpsOrNotTrusted) {
  TlsServer server(answer);
  CurlWebTransport system_trust;
  const auto untrusted =
      system_trust.send({"GET", "https://127.0.0.1:" + std::to_string(server.port()) + "/hello", {}, "", 15});
  ASSERT_FALSE(untrusted) << "a certificate the system does not trust";
  EXPECT_FALSE(untrusted.error().message.empty());
  // The handshake fails on the certificate before a request is written, so the server has recorded
  // none.
  EXPECT_TRUE(server.received().empty());

  const auto plain = system_trust.send({"GET", "http://localhost/x", {}, "", 15});
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().message, "not an address of HTTPS: http://localhost/x");

  TrustingTransport transport(server.authority());
  EXPECT_FALSE(transport.send({"GET", "https://localhost:1/x", {}, "", 5})) << "no server there";
}

}  // namespace
}  // namespace quillex::core_services
