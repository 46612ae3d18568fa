#pragma once

// The buffer services that the application uses to hand bytes to the core and give back what it received.
// Each refusal throws with the text that the call reports under code 2.

#include <cstdint>

#include "quillex.h"

namespace quillex::boundary::buffers {

// Why a buffer's fields do not hang together (a null data pointer with a capacity or a length, a length
// above the capacity); null when they do.
const char* inconsistency(const ByteBuffer& buffer);

// `size` zero bytes; "capacity overflow" for a size of 2^63 or more, or when the memory cannot be had.
ByteBuffer alloc(std::uint64_t size);

// A copy of the borrowed bytes.
ByteBuffer from_bytes(BorrowedBytes bytes);

// Releases a buffer made by the core, after checking that its fields hang together.
void free(ByteBuffer buffer);

// The same content with room for `additional` more bytes: the capacity grows to the largest of twice the old
// one, what is needed and 8. The buffer passed in is consumed.
ByteBuffer reserve(ByteBuffer buffer, std::uint64_t additional);

}  // namespace quillex::boundary::buffers
