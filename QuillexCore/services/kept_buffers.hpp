#pragma once

// Buffers a thread keeps from one image to the next, up to a small picture's: freed, their pages would go
// back to the system at once and fault in again at the next cover of an import, while a photo's are large
// enough that holding them for the life of the thread would cost more than it saves.

#include <cstddef>
#include <utility>
#include <vector>

namespace quillex::core_services {

inline constexpr std::size_t most_kept_bytes = 1 << 20;

// `buffer` emptied and kept in `in` for the next image when small enough, else freed.
template <class T>
void keep(std::vector<T>& in, std::vector<T>&& buffer) {
  buffer.clear();
  if (buffer.capacity() * sizeof(T) <= most_kept_bytes) in = std::move(buffer);
}

}  // namespace quillex::core_services
