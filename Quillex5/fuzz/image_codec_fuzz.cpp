// Image bytes come from drops, pastes, the web and synced accounts. The codec must end every input with a
// JPEG or nothing, never a crash or a hang, and refuse an image of more pixels than its limit before it
// decodes it (the limit is kept small here, so that a fuzzed header cannot make the run slow).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "QuillexCore/services/image_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quillex::core_services::VipsImageCodec codec(4'000'000);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto reduced = codec.reduced(bytes, 64, 0.8);
  if (reduced && !(reduced->size() > 3 && static_cast<unsigned char>((*reduced)[0]) == 0xFF &&
                   static_cast<unsigned char>((*reduced)[1]) == 0xD8)) {
    std::fprintf(stderr, "image codec: an answer that is no JPEG\n");
    std::abort();
  }
  return 0;
}
