#include "QuillexCore/services/web_transport_service.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillex::core_services
