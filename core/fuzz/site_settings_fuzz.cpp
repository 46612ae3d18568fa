// The reader of a site's "settings.json" on outside bytes: it must never crash, and settings it reads must
// survive a round trip through the file's canonical text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "site/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace settings = quillex::site::settings;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto read = settings::settings_from_bytes(bytes, "en");
  if (!read) return 0;
  (void)settings::site_settings_problems(*read);
  const auto again = settings::settings_from_bytes(settings::settings_bytes(*read), "fr");
  if (!again || !(*again == *read)) {
    std::fprintf(stderr, "site settings: the written text reads as other settings\n");
    std::abort();
  }
  return 0;
}
