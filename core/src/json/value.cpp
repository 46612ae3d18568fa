/*
 * Number conversion and comparison, sorted-object building and lookups for the JSON tree. Integer
 * reads of doubles and mixed-kind comparisons go through two range-checked helpers, so a double
 * counts as whole only when the cast to 64 bits loses nothing. Objects made from a member list
 * pass through one sort-and-deduplicate step, and later binary searches by key depend on that
 * order. Accessors here answer a wrong kind or an absent key with an empty optional or a null
 * pointer.
 */
#include "json/value.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/fatal.hpp"
#include "json/json.hpp"

namespace quillex::json {

namespace {

// Powers of two are exact doubles. INT64_MAX and UINT64_MAX are not: as doubles they round up to
// these values, so the upper bounds are exclusive.
constexpr double two_to_63 = 9223372036854775808.0;
constexpr double two_to_64 = 18446744073709551616.0;

std::optional<std::int64_t> whole_i64(double value) {
  // The checks come before the cast because converting an out-of-range double is undefined. NaN
  // differs from its own truncation; infinities pass that test but fail the range. -2^63 is
  // accepted, 2^63 is not.
  if (value != std::trunc(value) || value < -two_to_63 || value >= two_to_63) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::optional<std::uint64_t> whole_u64(double value) {
  // -0.0 is not below 0, so it passes and becomes 0.
  if (value != std::trunc(value) || value < 0 || value >= two_to_64) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

}  // namespace

Number::Number(double value) : value_(value) {
  if (!std::isfinite(value))
    fatal(ecmascript_number(value) + " is not finite: no JSON holds it (docs/sync.md §3)");
}

double Number::to_double() const {
  return std::visit([](auto v) { return static_cast<double>(v); }, value_);
}

std::optional<std::int64_t> Number::to_i64() const {
  if (const auto* u = as_unsigned()) {
    if (*u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(*u);
  }
  if (const auto* s = as_signed()) return *s;
  return whole_i64(std::get<double>(value_));
}

std::optional<std::uint64_t> Number::to_u64() const {
  if (const auto* u = as_unsigned()) return *u;
  if (const auto* s = as_signed()) {
    if (*s < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*s);
  }
  return whole_u64(std::get<double>(value_));
}

// Doubles are turned into integers for the comparison, not the reverse: 9007199254740993 would
// round to 9007199254740992.0 and wrongly equal it. When the double is fractional or out of range
// the helper returns an empty optional, which equals no integer.
bool operator==(const Number& a, const Number& b) {
  if (a.kind() == Number::Kind::Double || b.kind() == Number::Kind::Double) {
    const Number& whole = a.kind() == Number::Kind::Double ? b : a;
    const double d = *(a.kind() == Number::Kind::Double ? a : b).as_double_kind();
    if (whole.kind() == Number::Kind::Double) return *whole.as_double_kind() == d;
    // A whole number equals a double only when the double is exactly that whole number.
    if (const auto* u = whole.as_unsigned()) return whole_u64(d) == *u;
    return whole_i64(d) == *whole.as_signed();
  }
  if (a.kind() == b.kind()) return a.value_ == b.value_;
  const auto signed_value = *(a.kind() == Number::Kind::Signed ? a : b).as_signed();
  const auto unsigned_value = *(a.kind() == Number::Kind::Unsigned ? a : b).as_unsigned();
  // The sign test guards the cast: without it -1 would become 2^64 - 1 and equal that unsigned
  // number.
  return signed_value >= 0 && static_cast<std::uint64_t>(signed_value) == unsigned_value;
}

Object::Object(std::initializer_list<value_type> members) : Object(from_members(Members(members))) {}

// With Keep::Last, [b:1, a:2, b:3] is reversed to [b:3, a:2, b:1], sorted to [a:2, b:3, b:1] and
// cut to [a:2, b:3].
Object Object::from_members(Members members, Keep keep) {
  Object out;
  const auto before = [](const value_type& a, const value_type& b) { return a.first < b.first; };
  // Members that come in strictly increasing key order have no equal keys and need no sort.
  if (std::adjacent_find(members.begin(), members.end(), [&](const value_type& a, const value_type& b) {
        return !before(a, b);
      }) != members.end()) {
    // Reversed, the last of equal keys comes first; a stable sort keeps equal keys in that order, so the
    // first of them is the one kept.
    if (keep == Keep::Last) std::reverse(members.begin(), members.end());
    std::stable_sort(members.begin(), members.end(), before);
    // std::unique drops only neighbouring duplicates and keeps the first of each run, so it must
    // follow the sort.
    members.erase(std::unique(members.begin(), members.end(),
                              [](const value_type& a, const value_type& b) { return a.first == b.first; }),
                  members.end());
  }
  out.members_ = std::move(members);
  return out;
}

Object::size_type Object::erase(std::string_view key) {
  const auto it = find(key);
  if (it == end()) return 0;
  members_.erase(it);
  return 1;
}

std::optional<bool> Value::as_bool() const {
  if (const auto* b = std::get_if<bool>(&data_)) return *b;
  return std::nullopt;
}

std::optional<double> Value::as_double() const {
  if (const auto* n = as_number()) return n->to_double();
  return std::nullopt;
}

std::optional<std::int64_t> Value::as_i64() const {
  if (const auto* n = as_number()) return n->to_i64();
  return std::nullopt;
}

std::optional<std::uint64_t> Value::as_u64() const {
  if (const auto* n = as_number()) return n->to_u64();
  return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
  const auto* members = as_object();
  if (members == nullptr) return nullptr;
  const auto it = members->find(key);
  return it == members->end() ? nullptr : &it->second;
}

Value* Value::find(std::string_view key) {
  // The cast to const selects the other overload; without it this would call itself forever.
  return const_cast<Value*>(static_cast<const Value&>(*this).find(key));
}

bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

Value object(std::initializer_list<Object::value_type> members) { return Object(members); }

Value array(std::initializer_list<Value> items) { return Array(items); }

std::optional<std::string> text_at(const Object& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (const auto* text = it->second.as_string()) return *text;
  return std::nullopt;
}

std::optional<std::string> text_at(const Value& object, std::string_view key) {
  const auto* member = object.find(key);
  if (member == nullptr) return std::nullopt;
  if (const auto* text = member->as_string()) return *text;
  return std::nullopt;
}

// Tests presence, not content: an empty text stays an empty JSON string.
Value text_or_null(const std::optional<std::string>& text) { return text ? Value(*text) : Value(nullptr); }

}  // namespace quillex::json
