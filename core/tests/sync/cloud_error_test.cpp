// The one reader of the account service's error answers, as both its clients hand it their answers: the
// core's (through the interface's cloud transport) and the application's (through its web transport).

#include "services/cloud_error.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace quillex::boundary {

void PrintTo(const CloudError& error, std::ostream* out) {
  *out << error.detail() << " wait " << (error.retry_after ? std::to_string(*error.retry_after) : "none")
       << " devices " << (error.devices ? std::to_string(error.devices->size()) : "none");
}

namespace {

struct Answer {
  std::uint16_t status;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  CloudError expected;
};

CloudError error(std::string_view code, std::int64_t status, std::optional<std::int64_t> wait,
                 std::optional<std::string> message = std::nullopt) {
  CloudError made = CloudError::of(code, status);
  made.retry_after = wait;
  made.message = std::move(message);
  return made;
}

CloudResponse core_answer(const Answer& a) {
  CloudResponse answer{a.status, {}, a.body};
  for (const auto& [name, value] : a.headers) answer.headers.push_back({name, value});
  return answer;
}

WebResponse application_answer(const Answer& a) {
  WebResponse answer{a.status, {}, a.body};
  for (const auto& [name, value] : a.headers) answer.headers.push_back({name, value});
  return answer;
}

TEST(CloudErrorTest, BothClientsReadEveryAnswerByOneRule) {
  const std::string limited = R"({"error":{"code":"rate_limited","message":"slow down"}})";
  const std::string busy = R"({"error":{"code":"unavailable"}})";
  const auto wait = [&](std::string value, std::optional<std::int64_t> seconds) {
    return Answer{503, busy, {{"Retry-After", std::move(value)}}, error("unavailable", 503, seconds)};
  };
  CloudError with_devices = error("device_limit", 403, std::nullopt);
  with_devices.devices = {{"d1", "Desk", "linux", "2026-01-02T03:04:05Z", std::nullopt, false}};
  const std::vector<Answer> answers = {
      {429, limited, {{"Retry-After", "30"}}, error("rate_limited", 429, 30, "slow down")},
      // The wait: white space around it trimmed, a sign taken, anything else none.
      wait(" 30 ", 30),
      wait("\t7\r\n", 7),
      wait("+12", 12),
      wait("-5", -5),
      {503, busy, {}, error("unavailable", 503, std::nullopt)},
      wait("", std::nullopt),
      wait("  ", std::nullopt),
      wait("1.5", std::nullopt),
      wait("3 0", std::nullopt),
      wait("+-3", std::nullopt),
      wait("soon", std::nullopt),
      wait("Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt),
      wait("9223372036854775807", INT64_MAX),
      wait("-9223372036854775808", INT64_MIN),
      wait("9223372036854775808", std::nullopt),
      wait("99999999999999999999", std::nullopt),
      // The first header of that name counts, in any ASCII case.
      {503, busy, {{"retry-AFTER", "7"}, {"Retry-After", "8"}}, error("unavailable", 503, 7)},
      // A body that is no error body is "unexpected", with the answer's status and its wait.
      {502, "<html>Bad gateway</html>", {{"Retry-After", "+4"}}, error("unexpected", 502, 4)},
      {500, "", {}, error("unexpected", 500, std::nullopt)},
      {500, "{}", {}, error("unexpected", 500, std::nullopt)},
      {500, "[]", {}, error("unexpected", 500, std::nullopt)},
      {500, R"({"error":"internal_error"})", {}, error("unexpected", 500, std::nullopt)},
      {500, R"({"error":{"code":7,"message":"seven"}})", {}, error("unexpected", 500, std::nullopt)},
      {500, R"({"error":{"code":null}})", {}, error("unexpected", 500, std::nullopt)},
      {201, R"({"seq":4})", {}, error("unexpected", 201, std::nullopt)},
      {400, R"({"error":{"code":""}})", {}, error("", 400, std::nullopt)},
      // The code decides; a message or devices of another type are left out beside it.
      {401,
       R"({"error":{"code":"device_removed","message":5}})",
       {},
       error("device_removed", 401, std::nullopt)},
      {403,
       R"({"error":{"code":"device_limit","devices":[{"id":"d1","name":"Desk","platform":"linux",)"
       R"("createdAt":"2026-01-02T03:04:05Z","current":false,"lastSyncAt":null}],"extra":1}})",
       {},
       with_devices},
      {403,
       R"({"error":{"code":"device_limit","devices":[{"id":"d1"}]}})",
       {},
       error("device_limit", 403, std::nullopt)},
  };
  for (const Answer& a : answers) {
    EXPECT_EQ(refusal_of(core_answer(a)), a.expected)
        << a.body << " | " << (a.headers.empty() ? "" : a.headers[0].second);
    EXPECT_EQ(refusal_of(application_answer(a)), a.expected) << a.body;
  }
}

}  // namespace
}  // namespace quillex::boundary
