// The answers of the library catalogue's SRU service: UNIMARC records in XML, read as a stream of events
// and mapped for each category. Any body gives records or a trouble, never a crash, a long wait or an
// entity expanded or loaded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "connectors/sources/bnf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillex::connectors::sources;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const bnf::Bnf source;
  for (const char* category : {"book", "comics", "video"}) {
    (void)source.found(body, {std::string("x")}, {.category = category});
  }
  return 0;
}
