#pragma once

// A transport that records every request and answers from a queue: what the application's transport would
// carry, without a network.

#include <deque>
#include <expected>
#include <string>
#include <vector>

#include "cloud/http.hpp"

namespace quillex::testing {

using journal::cloud::HttpHeader;
using journal::cloud::HttpRequest;
using journal::cloud::HttpResponse;

class FakeTransport final : public boundary::CloudTransport {
 public:
  std::vector<HttpRequest> sent;
  std::deque<std::expected<HttpResponse, boundary::CloudUnreachable>> answers;

  void answer(std::uint16_t status, std::string body = {}, std::vector<HttpHeader> headers = {}) {
    answers.push_back(HttpResponse{status, std::move(headers), std::move(body)});
  }
  void unreachable(std::string message) {
    answers.push_back(std::unexpected(boundary::CloudUnreachable{std::move(message)}));
  }

  std::expected<HttpResponse, boundary::CloudUnreachable> send(const HttpRequest& request) override {
    sent.push_back(request);
    if (answers.empty()) return std::unexpected(boundary::CloudUnreachable{"no answer scripted"});
    auto next = std::move(answers.front());
    answers.pop_front();
    return next;
  }
};

}  // namespace quillex::testing
