#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quillex::json {

class Value;
using Array = std::vector<Value>;

// The members of a JSON object, one value per key, kept in one vector sorted by the bytes of their keys
// (std::string compares as unsigned bytes). It answers as a std::map of the same members would, except
// that an insert or an erase moves the members after it: a reference or iterator into an object does
// not outlive the next change to it.
//
// A member put after the last key is appended; a member put elsewhere shifts the members after it, so
// an object built out of key order from many members is built with `Object::from_members` (one sort).
class Object {
 public:
  using key_type = std::string;
  using mapped_type = Value;
  using value_type = std::pair<std::string, Value>;
  using Members = std::vector<value_type>;
  using size_type = std::size_t;
  using iterator = Members::iterator;
  using const_iterator = Members::const_iterator;

  // Which of two members with the same key stays.
  enum class Keep { First, Last };

  Object() = default;
  // Of two members with the same key the first stays.
  Object(std::initializer_list<value_type> members);
  // The members in any order, sorted once.
  static Object from_members(Members members, Keep keep = Keep::First);

  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  size_type size() const;
  bool empty() const;
  void clear();
  void reserve(size_type count);

  // The first member whose key is not before `key`.
  iterator lower_bound(std::string_view key);
  const_iterator lower_bound(std::string_view key) const;
  iterator find(std::string_view key);
  const_iterator find(std::string_view key) const;
  bool contains(std::string_view key) const;
  size_type count(std::string_view key) const { return contains(key) ? 1 : 0; }

  // As std::map: the member under the key, made from the arguments when the key is absent.
  template <typename K, typename... Args>
  std::pair<iterator, bool> try_emplace(K&& key, Args&&... args);
  template <typename K, typename V>
  std::pair<iterator, bool> emplace(K&& key, V&& value) {
    return try_emplace(std::forward<K>(key), std::forward<V>(value));
  }
  std::pair<iterator, bool> insert(value_type member);
  template <typename K, typename V>
  std::pair<iterator, bool> insert_or_assign(K&& key, V&& value);
  Value& operator[](std::string_view key);

  size_type erase(std::string_view key);
  iterator erase(const_iterator position);

  friend bool operator==(const Object& a, const Object& b);

 private:
  // Where the key goes: the member holding it, or the place before which it would go.
  std::pair<iterator, bool> place(std::string_view key);

  Members members_;
};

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

// The members need Value whole: what touches them is defined here.
inline Object::iterator Object::begin() { return members_.begin(); }
inline Object::iterator Object::end() { return members_.end(); }
inline Object::const_iterator Object::begin() const { return members_.begin(); }
inline Object::const_iterator Object::end() const { return members_.end(); }
inline Object::size_type Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline void Object::clear() { members_.clear(); }
inline void Object::reserve(size_type count) { members_.reserve(count); }
inline bool Object::contains(std::string_view key) const { return find(key) != end(); }
inline Object::iterator Object::erase(const_iterator position) { return members_.erase(position); }
inline bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

inline Object::const_iterator Object::lower_bound(std::string_view key) const {
  return std::lower_bound(members_.begin(), members_.end(), key,
                          [](const value_type& member, std::string_view k) { return member.first < k; });
}

inline Object::iterator Object::lower_bound(std::string_view key) {
  return members_.begin() + (static_cast<const Object&>(*this).lower_bound(key) - members_.cbegin());
}

inline Object::const_iterator Object::find(std::string_view key) const {
  const auto it = lower_bound(key);
  return it != members_.end() && it->first == key ? it : members_.end();
}

inline Object::iterator Object::find(std::string_view key) {
  const auto it = lower_bound(key);
  return it != members_.end() && it->first == key ? it : members_.end();
}

inline std::pair<Object::iterator, bool> Object::place(std::string_view key) {
  // Members built in key order come one after the last.
  if (members_.empty() || members_.back().first < key) return {members_.end(), false};
  const auto it = lower_bound(key);
  return {it, it->first == key};
}

template <typename K, typename... Args>
std::pair<Object::iterator, bool> Object::try_emplace(K&& key, Args&&... args) {
  const auto [it, found] = place(std::string_view(key));
  if (found) return {it, false};
  return {members_.emplace(it, std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                           std::forward_as_tuple(std::forward<Args>(args)...)),
          true};
}

template <typename K, typename V>
std::pair<Object::iterator, bool> Object::insert_or_assign(K&& key, V&& value) {
  const auto [it, found] = place(std::string_view(key));
  if (found) {
    it->second = std::forward<V>(value);
    return {it, false};
  }
  return {members_.emplace(it, std::forward<K>(key), std::forward<V>(value)), true};
}

inline std::pair<Object::iterator, bool> Object::insert(value_type member) {
  const auto [it, found] = place(member.first);
  if (found) return {it, false};
  return {members_.insert(it, std::move(member)), true};
}

inline Value& Object::operator[](std::string_view key) { return try_emplace(key).first->second; }

// An object from members; of two members with the same key the first stays.
Value object(std::initializer_list<Object::value_type> members = {});
Value array(std::initializer_list<Value> items = {});

// A copy of the text under the key; nothing when the key is absent or holds no text.
std::optional<std::string> text_at(const Object& object, std::string_view key);
std::optional<std::string> text_at(const Value& object, std::string_view key);

// The text as a JSON string, or null when there is none.
Value text_or_null(const std::optional<std::string>& text);

}  // namespace quillex::json
