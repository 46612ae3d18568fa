#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "json/import_problem.hpp"
#include "json/value.hpp"

// Canonical JSON (RFC 8785): no white space, keys in UTF-16 code-unit order, a fixed set of string
// escapes, numbers as ECMAScript writes a double. The same value gives the same bytes everywhere.
namespace quillex::json {

// Appends the canonical form of the value to the end of `out`.
void write(const Value& value, std::string& out);
inline void write_canonical(const Value& value, std::string& out) { write(value, out); }
std::string canonical(const Value& value);
// The canonical form of the object with the members of these keys left out, without a copy of the rest.
std::string canonical_without(const Object& object, std::initializer_list<std::string_view> left_out);
// The same of the object with one more member under `key` (not among `left_out`), its value given as its
// canonical text and the form made in that text's own buffer: a member far larger than the others is never
// held twice. A member of the object under the same key is left out.
std::string canonical_around(const Object& object, std::string_view key, std::string value_text,
                             std::initializer_list<std::string_view> left_out);

// Appends the text as a canonical JSON string, quotes included.
void write_canonical_text(std::string_view text, std::string& out);

// The double as ECMAScript's Number-to-String writes it ("NaN", "Infinity" included).
std::string ecmascript_number(double value);

// A JSON number from a double the caller knows to be finite; stops the core otherwise.
Value number(double value);
// A JSON number when the double is finite, else nothing.
std::optional<Value> try_number(double value);

// The order of two object keys: by UTF-16 code units, a prefix first.
std::strong_ordering canonical_order(std::string_view a, std::string_view b);
// The first eight bytes of a key as a number in that order, a shorter key padded with zeros: of two keys
// with different numbers, the smaller number's key comes first; equal numbers decide nothing. For sorting
// many keys with few full comparisons.
std::uint64_t canonical_prefix(std::string_view key);

// The canonical form of a JSON text; any text the core's reader refuses gives an `Io` problem.
std::expected<std::string, import::ImportProblem> canonical_json(std::string_view text);

}  // namespace quillex::json
