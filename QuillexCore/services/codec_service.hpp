#pragma once

// The libvips image codec as the application hands it to the core through the interface: the core reaches
// it by its handle and the service's call table.

#include <optional>

#include "QuillexCore/services/image_codec.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::core_services {

class CodecService final : public bridge::ImageCodec {
 public:
  explicit CodecService(std::uint64_t max_pixels = VipsImageCodec::default_max_pixels) : codec_(max_pixels) {}

  std::optional<bridge::Bytes> reduced(const bridge::Bytes& data, std::uint32_t side,
                                       double quality) override;

 private:
  VipsImageCodec codec_;
};

}  // namespace quillex::core_services
