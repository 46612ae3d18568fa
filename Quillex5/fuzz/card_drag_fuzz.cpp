// The text dropped on the sidebar: any program may drag text there. Reading it must never crash, and every
// id read is a non-empty piece without a line feed, taken from a text that begins with the prefix.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Quillex5/model/browsing/card_drag.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillex::app;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The input as one dropped text, and cut at NUL bytes into several.
  std::vector<std::string> several;
  std::size_t start = 0;
  for (std::size_t end = text.find('\0');; end = text.find('\0', start)) {
    several.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (const auto& dropped : {std::vector<std::string>{text}, several})
    for (const std::string& id : card_drag::card_ids(dropped))
      if (id.empty() || id.find('\n') != std::string::npos) {
        std::fprintf(stderr, "card drag: a bad id was read\n");
        std::abort();
      }
  if (!text.starts_with(card_drag::kPrefix) && !card_drag::card_ids({text}).empty()) {
    std::fprintf(stderr, "card drag: ids read without the prefix\n");
    std::abort();
  }
  return 0;
}
