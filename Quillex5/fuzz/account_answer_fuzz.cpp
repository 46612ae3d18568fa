// The account service client's readers of answers, over any bytes: the records of a session, an account and
// a device list, an error body, and a refusal with its Retry-After, each read or refused, never a crash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "QuillexCore/services/account_client.hpp"
#include "json/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillex::core_services;
  const std::string body(reinterpret_cast<const char*>(data), size);
  if (const auto read = quillex::json::parse(body)) {
    (void)read_session(*read);
    (void)read_account(*read);
    (void)read_device_list(*read);
    (void)read_error_body(*read);
  }
  const std::string wait = body.substr(0, body.find('\n'));
  (void)quillex::boundary::refusal_of(quillex::boundary::WebResponse{429, {{"Retry-After", wait}}, body});
  return 0;
}
