// The reader of a site's manifest, read from a destination that anyone may have written: it must never
// crash, every path it accepts must be safe, and a manifest it reads must survive a round trip and, planned
// against itself, send nothing and erase none of its own files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "site/manifest.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "site manifest: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quillex::site::manifest::Manifest;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto read = Manifest::read(bytes);
  if (!read) return 0;
  for (const auto& [path, entry] : read->files) {
    if (!quillex::site::manifest::is_safe(path)) fault("an unsafe path was accepted");
  }
  for (const auto& path : read->erase) {
    if (!quillex::site::manifest::is_safe(path)) fault("an unsafe path to erase was accepted");
  }
  const auto again = Manifest::read(read->bytes());
  if (!again || !(*again == *read)) fault("the written manifest reads as another");
  // Against itself, nothing is sent and only what it still had to erase is erased.
  const auto plan = Manifest::plan(*read, *read);
  if (!plan.send.empty()) fault("a manifest sends files to a destination that has them");
  for (const auto& path : plan.erase) {
    if (read->files.contains(path) ||
        std::find(read->erase.begin(), read->erase.end(), path) == read->erase.end()) {
      fault("a manifest erases a file of its own");
    }
  }
  return 0;
}
