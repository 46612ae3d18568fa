// The request a browser, or any local program, sends to the loopback listener of an account link. Reading
// must never crash, and the target read is valid UTF-8 without spaces or line ends, taken from the first
// line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Quillex5/model/web/account_callback_request.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "account callback request: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillex::app;
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  const std::string target = account_request_target(head);
  if (target.find_first_of(" \r\n") != std::string::npos) fault("a target holds a space or a line end");
  if (target.size() > 3 * head.size()) fault("a target longer than its request");
  const std::string answer = account_callback_answer(account_callback_target(target) ? 200 : 404,
                                                     account_callback_page("Quillex", target));
  if (answer.find("\r\n\r\n") == std::string::npos) fault("an answer without its head");
  const std::string page = account_callback_page("", target);
  if (page.find('<', page.find("<p>") + 3) != page.find("</p>")) fault("a target's markup reached the page");
  account_request_complete(head);
  return 0;
}
