#pragma once

// What was found for a few numbers, kept by number modulo its size: the rows a walk reads name the same few
// numbers again and again (a family's fields), where a map looked up for every row would cost more than
// the row. A number found again after another took its slot is found afresh.
//   NumberMemo<std::optional<std::size_t>> columns;
//   const auto column = columns.of(field, [&] { return column_at(field_id); });

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillex {

template <typename T, std::size_t Slots = 64>
class NumberMemo {
 public:
  // The value kept for `number`, or what `find()` gives, kept for the next time.
  template <typename Find>
  const T& of(std::int64_t number, Find&& find) {
    Slot& slot = slots_[static_cast<std::uint64_t>(number) % Slots];
    if (!slot.known || slot.number != number) slot = {number, find(), true};
    return slot.value;
  }

 private:
  struct Slot {
    std::int64_t number = 0;
    T value{};
    bool known = false;
  };
  std::array<Slot, Slots> slots_{};
};

}  // namespace quillex
