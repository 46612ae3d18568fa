// The core's JSON reader on outside bytes: it must never crash, and whatever it reads must survive a
// canonical round trip (read, write, read again gives the same value; writing that gives the same bytes).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "json/reader.hpp"

namespace {

[[noreturn]] void mismatch(const char* what) {
  std::fprintf(stderr, "json round trip: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace reader = quillex::json;
  namespace writer = quillex::json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto document = reader::parse(text);
  const auto canonical = writer::canonical_json(text);
  if (document.has_value() != canonical.has_value()) mismatch("canonical_json and the reader disagree");
  if (!document) return 0;

  const auto value = document->value();
  if (reader::depth(value) > 512) mismatch("a value deeper than 512 was read");
  const std::string first = writer::canonical(value);
  if (first != *canonical) mismatch("canonical_json differs from writing the read value");

  const auto again = reader::decode(first);
  if (!again) mismatch("the canonical text is refused");
  if (!(*again == value)) mismatch("the canonical text reads as another value");
  if (writer::canonical(*again) != first) mismatch("writing again gives other bytes");
  return 0;
}
