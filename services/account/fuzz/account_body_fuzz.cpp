// The local account service's reader of request bodies, over any bytes: every reader must answer a value or
// a refusal, never crash or hang.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "request_body.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillex::account_service::bodies;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)login(body);
  (void)sign_up(body);
  (void)reset(body);
  (void)texts(body, {"email", "code", "password", "current"});
  (void)snapshot_commit(body);
  (void)image_names(body, 1000);
  return 0;
}
