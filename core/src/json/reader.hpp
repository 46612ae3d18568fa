#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/value.hpp"

// The core's JSON reader. It refuses invalid UTF-8, numbers that are not finite, nesting beyond 512
// arrays and objects and anything after the value, and keeps the first of duplicate keys.
namespace quillex::json {

// A parsed document: objects keep their members in the order of the text, one per key.
class Read {
 public:
  using Array = std::vector<Read>;
  using Member = std::pair<std::string, Read>;
  using Object = std::vector<Member>;

  Read() = default;
  explicit Read(bool value) : data_(value) {}
  explicit Read(double value) : data_(value) {}
  explicit Read(std::string text) : data_(std::move(text)) {}
  explicit Read(Array items) : data_(std::move(items)) {}
  explicit Read(Object members) : data_(std::move(members)) {}

  bool is_null() const { return std::holds_alternative<std::monostate>(data_); }
  std::optional<bool> as_bool() const;
  std::optional<double> as_number() const;
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const Array* as_array() const { return std::get_if<Array>(&data_); }
  const Object* as_object() const { return std::get_if<Object>(&data_); }

  // The document as a JSON value: numbers become doubles, objects are ordered by key bytes.
  Value into_value() &&;
  Value value() const;

  // The member with exactly these key bytes; nothing when absent or when this is not an object.
  const Read* get(std::string_view key) const;
  std::optional<Read> take(std::string_view key) &&;

 private:
  std::variant<std::monostate, bool, double, std::string, Array, Object> data_;
};

// Reads one value of `text` (valid UTF-8) at `position` and moves the position past it. `depth` is
// the nesting of the value's container; an array or object deeper than 512 is refused. Leading white
// space is not skipped. On a refusal the position is meaningless.
std::optional<Read> value_at(std::string_view text, std::size_t& position, unsigned depth);

// A whole text: an optional byte-order mark, white space, one value, white space, nothing else.
std::optional<Read> parse(std::string_view bytes);
std::optional<Value> decode(std::string_view bytes);

// Whether two values are the same: numbers by their double, texts under canonical equivalence,
// object members looked up with `field`.
bool same(const Value& a, const Value& b);

// The number of nested arrays and objects on the deepest path (0 for a scalar).
std::size_t depth(const Value& value);

// The value under the key, or else under the first key canonically equivalent to it.
const Value* field(const Value& object, std::string_view key);

}  // namespace quillex::json
