// Older editions' XML: any bytes give a tree or nothing, never a crash, a hang or an expansion.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editions/xml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto root =
      quillex::import::quillex4::xml::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (root) (void)root->path("a/b");
  return 0;
}
