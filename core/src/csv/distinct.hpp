#pragma once

// The texts of one cell taken once each under canonical equivalence, as `KeyedSet<Canonical>` takes them:
// the few texts of a cell are compared one by one, without an index; many texts get one.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform_text/keyed.hpp"

namespace quillex::csv {

class DistinctTexts {
 public:
  // For at most `count` texts.
  explicit DistinctTexts(std::size_t count);
  // Whether no text taken before is canonically equivalent to this one; it is taken when so.
  bool insert(std::string_view text);

 private:
  static constexpr std::size_t compared = 8;
  std::array<std::string, compared> forms_;
  std::size_t taken_ = 0;
  std::optional<platform_text::KeyedSet<platform_text::Canonical>> index_;
};

}  // namespace quillex::csv
