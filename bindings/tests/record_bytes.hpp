#pragma once

// The bytes the application's writer gives a record, compared by the tests with those the core expects.

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::bridge {

template <class T>
Bytes encoded(const T& value) {
  BufferWriter out;
  write(out, value);
  return out.bytes();
}

}  // namespace quillex::bridge
