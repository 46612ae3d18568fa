#pragma once

#include <cstdint>
#include <span>

namespace quillex::connectors::account {

// Fills a buffer of any length with the system's randomness, 256 bytes per entropy call at most.
void fill_random(std::span<std::uint8_t> buffer);

}  // namespace quillex::connectors::account
