#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quillex::json {

class Value;
using Array = std::vector<Value>;
// Members ordered by the bytes of their keys (std::string compares as unsigned bytes); std::less<>
// lets a std::string_view look a key up without making a string.
using Object = std::map<std::string, Value, std::less<>>;

// A JSON number: an unsigned or a signed 64-bit whole number, or a finite double.
class Number {
 public:
  enum class Kind { Unsigned, Signed, Double };

  explicit Number(std::uint64_t value) : value_(value) {}
  explicit Number(std::int64_t value) : value_(value) {}
  // Stops the core when the value is not finite: no JSON holds one.
  explicit Number(double value);

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  const std::uint64_t* as_unsigned() const { return std::get_if<std::uint64_t>(&value_); }
  const std::int64_t* as_signed() const { return std::get_if<std::int64_t>(&value_); }
  const double* as_double_kind() const { return std::get_if<double>(&value_); }

  // The nearest double: whole numbers beyond 2^53 lose their low digits.
  double to_double() const;
  // The number when it is exactly a whole number in range, whatever its kind.
  std::optional<std::int64_t> to_i64() const;
  std::optional<std::uint64_t> to_u64() const;

  // Equal when both denote exactly the same number, whatever their kinds (1 == 1.0, 0 == -0.0).
  friend bool operator==(const Number& a, const Number& b);

 private:
  std::variant<std::uint64_t, std::int64_t, double> value_;
};

template <typename T>
concept WholeNumber =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
    !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

// The core's JSON tree: null, boolean, number, text, list, or object with one value per key.
class Value {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool value) : data_(value) {}
  template <WholeNumber T>
  Value(T value)
      : data_(std::signed_integral<T> ? Number(static_cast<std::int64_t>(value))
                                      : Number(static_cast<std::uint64_t>(value))) {}
  // Stops the core when the value is not finite; `json::try_number` is the checked form.
  Value(double value) : data_(Number(value)) {}
  Value(Number value) : data_(value) {}
  Value(const char* text) : data_(std::string(text)) {}
  Value(std::string_view text) : data_(std::string(text)) {}
  Value(std::string text) : data_(std::move(text)) {}
  Value(Array items) : data_(std::move(items)) {}
  Value(Object members) : data_(std::move(members)) {}
  // No other pointer turns silently into a boolean.
  template <typename T>
  requires(!std::same_as<std::remove_cv_t<T>, char>) Value(T*)
  = delete;

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { return kind() == Kind::Number; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  std::optional<bool> as_bool() const;
  const Number* as_number() const { return std::get_if<Number>(&data_); }
  std::optional<double> as_double() const;
  std::optional<std::int64_t> as_i64() const;
  std::optional<std::uint64_t> as_u64() const;
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  std::string* as_string() { return std::get_if<std::string>(&data_); }
  const Array* as_array() const { return std::get_if<Array>(&data_); }
  Array* as_array() { return std::get_if<Array>(&data_); }
  const Object* as_object() const { return std::get_if<Object>(&data_); }
  Object* as_object() { return std::get_if<Object>(&data_); }

  // The member under exactly these key bytes; nothing when absent or when this is not an object.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);

  // Structural equality; numbers compare by the number they denote (see Number).
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
};

// An object from members; of two members with the same key the first stays.
Value object(std::initializer_list<Object::value_type> members = {});
Value array(std::initializer_list<Value> items = {});

// A copy of the text under the key; nothing when the key is absent or holds no text.
std::optional<std::string> text_at(const Object& object, std::string_view key);
std::optional<std::string> text_at(const Value& object, std::string_view key);

}  // namespace quillex::json
