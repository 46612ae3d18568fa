// The rows of a table read in bulk: one pass over the bytes, each count loaded in place rather than byte by
// byte through the reader, each text made once in its final place. The values and the failures are those of
// the generated reader: a count that is negative or that more bytes than remain would have to satisfy is
// refused, as is a text that is not UTF-8, and no room is reserved for more elements than the bytes left can
// hold.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::bridge {

namespace {

// What the smallest row takes: the count of its id and the count of its cells.
constexpr std::size_t least_row_size = 8;
constexpr std::size_t count_size = 4;

class Walk {
 public:
  explicit Walk(std::span<const std::uint8_t> bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  std::size_t count() {
    if (left() < count_size) overflow();
    const std::size_t value =
        (std::size_t{at_[0]} << 24) | (std::size_t{at_[1]} << 16) | (std::size_t{at_[2]} << 8) | at_[3];
    if (value > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) overflow();
    at_ += count_size;
    return value;
  }
  std::string_view text() {
    const std::size_t length = count();
    if (left() < length) overflow();
    if (!is_utf8({at_, length})) throw BindingError(BindingError::Case::invalidText);
    const std::string_view out(reinterpret_cast<const char*>(at_), length);
    at_ += length;
    return out;
  }
  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }

 private:
  [[noreturn]] static void overflow() { throw BindingError(BindingError::Case::bufferOverflow); }

  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

}  // namespace

void read(BufferReader& in, std::vector<ListRow>& values) {
  const std::size_t count = in.count();
  values.clear();
  Walk walk(in.rest());
  const std::size_t before = walk.left();
  values.reserve(std::min(count, before / least_row_size));
  for (std::size_t i = 0; i < count; ++i) {
    ListRow& row = values.emplace_back();
    row.id = walk.text();
    const std::size_t cells = walk.count();
    row.cells.reserve(std::min(cells, walk.left() / count_size));
    for (std::size_t c = 0; c < cells; ++c) row.cells.emplace_back(walk.text());
  }
  in.take(before - walk.left());
}

}  // namespace quillex::bridge
