#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "connectors/web.hpp"

namespace quillex::connectors::testing {

// Answers each request with the next scripted answer (status 200 with an empty body once they run out)
// and keeps the requests it was given.
class ScriptedTransport final : public web::WebTransport {
 public:
  using Answer = std::expected<web::WebResponse, web::WebUnreachable>;

  void then(std::uint16_t status, std::string body = {}, std::vector<web::WebHeader> headers = {}) {
    answers_.push_back(web::WebResponse{status, std::move(headers), std::move(body)});
  }
  void then_unreachable(std::string message) {
    answers_.push_back(std::unexpected(web::WebUnreachable{std::move(message)}));
  }

  Answer send(const web::WebRequest& request) override {
    std::lock_guard guard(lock_);
    sent.push_back(request);
    if (answers_.empty()) return web::WebResponse{200, {}, {}};
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }

  std::vector<web::WebRequest> sent;

 private:
  std::mutex lock_;
  std::deque<Answer> answers_;
};

// Keeps the waits asked of it without waiting.
class RecordedPause final : public web::Pause {
 public:
  void pause(web::Duration duration) override { waits.push_back(duration); }
  std::vector<web::Duration> waits;
};

}  // namespace quillex::connectors::testing
