#pragma once

// Buffers made and read by hand, as any language calling the exported symbols would.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "quillex.h"

namespace quillex::raw {

inline CallStatus fresh() { return CallStatus{0, {0, 0, nullptr}}; }

inline ByteBuffer buffer_of(const std::string& bytes) {
  CallStatus status = fresh();
  ByteBuffer buffer = quillex_core_buffer_from_bytes(
      {static_cast<int32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data())}, &status);
  EXPECT_EQ(status.code, 0);
  return buffer;
}

// The bytes of a buffer the core handed over, which is then freed.
inline std::string taken(ByteBuffer buffer) {
  std::string out =
      buffer.length ? std::string(reinterpret_cast<const char*>(buffer.data), buffer.length) : "";
  CallStatus status = fresh();
  quillex_core_buffer_free(buffer, &status);
  EXPECT_EQ(status.code, 0);
  return out;
}

}  // namespace quillex::raw
