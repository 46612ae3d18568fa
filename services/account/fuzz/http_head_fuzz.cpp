// The local account service's reader of HTTP requests, over any bytes: a head read at once and as it comes in
// two parts, a chunked body, and a request target must each answer a value, a refusal or "more to come",
// never crash or hang, and never take more than they were given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http_head.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillex::account_service::http;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  HeadReader whole;
  const auto at_once = whole.read(bytes);
  HeadReader parts;
  const auto first = parts.read(bytes.substr(0, size / 2));
  const auto then = first ? first : parts.read(bytes);
  // However the bytes come, the head read is the same.
  if (at_once.has_value() != then.has_value()) std::abort();
  if (at_once && *at_once && (!*then || (*at_once)->size != (*then)->size)) std::abort();
  if (at_once && *at_once) {
    if ((*at_once)->size > size) std::abort();
    (void)target_of((*at_once)->target);
  }

  ChunkedReader chunks(1 << 16);
  std::string body;
  const auto end = chunks.read(bytes, body);
  if (end && *end && **end > size) std::abort();
  if (body.size() > (1 << 16)) std::abort();
  return 0;
}
