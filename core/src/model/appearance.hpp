#pragma once

// How cards and collections look: the field a card's picture comes from, the frame of a collection's
// illustration, and the illustrations that stand for those of the fourth edition. Names are compared
// under canonical equivalence, case counting.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "model/schema.hpp"

namespace quillex::model::appearance {

// The first field with the role "mainImage", else the first field of type "image", else nullptr. A
// gallery alone gives no picture.
const schema::Field* thumbnail(std::span<const schema::Field> fields);

// How a collection's illustration is framed (key "frame" of its line).
class IllustrationFrame {
 public:
  enum Value : std::uint8_t { None, Print, Thumbnail };

  constexpr IllustrationFrame(Value value) : value_(value) {}
  constexpr operator Value() const { return value_; }

  // "none", "print" or "thumbnail"; thumbnail when absent or any other text.
  static IllustrationFrame from_line(std::optional<std::string_view> text);
  std::string_view name() const;

 private:
  Value value_;
};

namespace illustration {

// The illustration of this edition that stands for a fourth-edition illustration file ("book_illus.png"
// gives "books"); nothing for any other name, a path included.
std::optional<std::string_view> id_of_quillex4(std::string_view file_name);

}  // namespace illustration

}  // namespace quillex::model::appearance
