#pragma once

// An image codec of the application's side that needs no image library.

#include <cstdint>
#include <optional>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::bridge {

// A codec that keeps the bytes it is given as every size.
class KeepingCodec final : public ImageCodec {
 public:
  std::optional<Bytes> reduced(const Bytes& data, std::uint32_t, double) override { return data; }
};

}  // namespace quillex::bridge
