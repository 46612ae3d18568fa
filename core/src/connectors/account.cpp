#include "connectors/account.hpp"

#include <algorithm>

#include "uuid/uuid.hpp"

namespace quillex::connectors::account {

void fill_random(std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    const std::size_t count = std::min<std::size_t>(buffer.size(), 256);
    uuid::system_randomness(buffer.first(count));
    buffer = buffer.subspan(count);
  }
}

}  // namespace quillex::connectors::account
