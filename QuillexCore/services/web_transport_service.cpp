/*
 * Carries requests and answers between the core's bridge types and the transport's own, copying
 * bodies between `Bytes` and strings. `send` passes an answer on whatever its status and throws
 * when none came, while the two reads turn a missing answer and a status other than 200 alike into
 * nothing.
 */
#include "QuillexCore/services/web_transport_service.hpp"

namespace quillex::core_services {

bridge::WebResponse WebTransportService::send(const bridge::WebRequest& request) {
  boundary::WebRequest own{request.method,
                           request.url,
                           {},
                           std::string(request.body.begin(), request.body.end()),
                           request.timeoutSeconds};
  for (const bridge::WebHeader& header : request.headers) own.headers.push_back({header.name, header.value});
  std::expected<boundary::WebResponse, boundary::WebUnreachable> answer = transport_->send(own);
  if (!answer)
    throw bridge::WebUnreachable(bridge::WebUnreachable::Unreachable{std::move(answer.error().message)});
  bridge::WebResponse out{answer->status, {}, bridge::Bytes(answer->body.begin(), answer->body.end())};
  for (boundary::WebHeader& header : answer->headers)
    out.headers.push_back({std::move(header.name), std::move(header.value)});
  return out;
}

std::optional<bridge::Bytes> WebTransportService::thumbnail(const std::string& address) {
  // Asked here because the transport handed to the constructor may be one that also sends plain
  // HTTP.
  if (!address.starts_with("https://")) return std::nullopt;
  // The core is asked for the text once, at the first HTTPS address; later calls on whatever
  // thread reuse it.
  static const std::string user_agent = bridge::webUserAgent();
  std::expected<boundary::WebResponse, boundary::WebUnreachable> answer =
      transport_->send({"GET", address, {{"User-Agent", user_agent}}, {}, 15});
  if (!answer || answer->status != 200) return std::nullopt;
  return bridge::Bytes(answer->body.begin(), answer->body.end());
}

std::optional<bridge::Bytes> SiteAddressCheck::read(const std::string& address) {
  std::expected<boundary::WebResponse, boundary::WebUnreachable> answer = transport_->send(
      {"GET", address, {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}}, {}, kAnswerSeconds});
  // A page above the transport's bound also ends here, so the caller cannot tell it from a 404 or
  // a timeout.
  if (!answer || answer->status != 200) return std::nullopt;
  return bridge::Bytes(answer->body.begin(), answer->body.end());
}

}  // namespace quillex::core_services
