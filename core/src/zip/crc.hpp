#pragma once

#include <cstdint>
#include <string_view>

namespace quillex::zip {

// The CRC-32 of ZIP (reflected polynomial 0xEDB88320).
std::uint32_t crc32_of(std::string_view data);
// The CRC-32 of what came before (`crc`) followed by `data`.
std::uint32_t crc32_update(std::uint32_t crc, std::string_view data);

}  // namespace quillex::zip
