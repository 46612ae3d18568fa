// A language model's reply about a field's role is text the application did not write. Reading it must
// never crash, and what it reads is always one of the values the answer format offered.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QuillexCore/values/role_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillex::core_services::RoleModel;
  const std::string reply(reinterpret_cast<const char*>(data), size);
  AnswerFormat format;
  format.values = {"title", "year", "purchasePrice", std::string(kNone)};
  if (const auto chosen = read_answer(reply, format);
      chosen && std::ranges::find(format.values, *chosen) == format.values.end()) {
    std::fprintf(stderr, "role answer: a value the format does not offer was read\n");
    std::abort();
  }
  return 0;
}
