#pragma once

// Card layouts of a family: the kinds of layout and the ids of their lines in table "layouts".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillex::model::layout {

class Kind {
 public:
  enum Value : std::uint8_t { Wide, Compact };

  constexpr Kind(Value value) : value_(value) {}
  constexpr operator Value() const { return value_; }

  // Exactly the bytes of "wide" or "compact"; nothing otherwise.
  static std::optional<Kind> from_raw(std::string_view name);
  std::string_view name() const;

  // The id of the family's layout line of this kind: the family id for wide, family id + ".compact"
  // for compact.
  std::string id(std::string_view family_id) const;

 private:
  Value value_;
};

}  // namespace quillex::model::layout
