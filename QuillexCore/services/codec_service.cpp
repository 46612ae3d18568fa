/*
 * Hands the core's request to reduce an image to the libvips codec, converting between the
 * bridge's bytes and characters; a codec failure becomes none.
 */
#include "QuillexCore/services/codec_service.hpp"

#include <string_view>

namespace quillex::core_services {

std::optional<bridge::Bytes> CodecService::reduced(const bridge::Bytes& data, std::uint32_t side,
                                                   double quality) {
  auto reduced = codec_.reduced({reinterpret_cast<const char*>(data.data()), data.size()}, side, quality);
  if (!reduced) return std::nullopt;
  return bridge::Bytes(reduced->begin(), reduced->end());
}

}  // namespace quillex::core_services
