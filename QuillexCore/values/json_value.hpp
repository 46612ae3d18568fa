#pragma once

// The application's JSON tree. Changes, patches, edits and settings are built as `JSONValue` and written by
// the canonical writer, which is the core's canonical JSON except that a number that is not finite is
// written null rather than refused: a value computed on screen may be one.
//
//   JSONValue line = JSONValue::Object{};
//   line.as_object()->set("name", "Livres");
//   std::string text = line.canonical();

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/value.hpp"

namespace quillex::core_services {

class JSONValue;
struct JSONMember;

// A JSON text the application expected and did not get.
class JSONReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value the platform's JSON writer cannot write: a number that is not finite.
class JSONWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Object members: keys unique under canonical equivalence, each kept as the text first stored. No order of
// its own: the canonical text gives one.
class JSONObject {
 public:
  using Entries = std::map<std::string, JSONMember, std::less<>>;

  const JSONValue* find(std::string_view key) const;
  JSONValue* find(std::string_view key);
  // Sets the member; a key already there (under canonical equivalence) keeps its first text.
  void set(std::string_view key, JSONValue value);
  bool erase(std::string_view key);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Entries by the normalised form of their keys; each holds its key as stored and its value.
  Entries::const_iterator begin() const { return entries_.begin(); }
  Entries::const_iterator end() const { return entries_.end(); }

  friend bool operator==(const JSONObject& a, const JSONObject& b);

 private:
  Entries entries_;
};

class JSONValue {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };
  using Array = std::vector<JSONValue>;
  using Object = JSONObject;

  JSONValue() = default;
  JSONValue(std::nullptr_t) {}
  JSONValue(bool value) : data_(value) {}
  JSONValue(double value) : data_(value) {}
  JSONValue(int value) : data_(static_cast<double>(value)) {}
  JSONValue(long value) : data_(static_cast<double>(value)) {}
  JSONValue(long long value) : data_(static_cast<double>(value)) {}
  JSONValue(const char* text) : data_(std::string(text)) {}
  JSONValue(std::string_view text) : data_(std::string(text)) {}
  JSONValue(std::string text) : data_(std::move(text)) {}
  JSONValue(Array items) : data_(std::move(items)) {}
  JSONValue(Object members) : data_(std::move(members)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  const bool* as_bool() const { return std::get_if<bool>(&data_); }
  const double* as_number() const { return std::get_if<double>(&data_); }
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const Array* as_array() const { return std::get_if<Array>(&data_); }
  Array* as_array() { return std::get_if<Array>(&data_); }
  const Object* as_object() const { return std::get_if<Object>(&data_); }
  Object* as_object() { return std::get_if<Object>(&data_); }
  // The member under the key (canonical equivalence); nothing when absent or not an object.
  const JSONValue* find(std::string_view key) const;

  // A whole JSON text read; JSONReadError when it is not JSON.
  static JSONValue read(std::string_view text);
  // A value of the core's tree; every number becomes a double.
  static JSONValue from(const json::Value& value);
  // The core's tree, as the platform's writer takes it: a number that is not finite is refused.
  std::optional<json::Value> to_core() const;

  std::string canonical() const;
  std::string description() const { return canonical(); }
  void write_canonical(std::string& out) const;

  // Texts under canonical equivalence, numbers by floating-point equality (0 == -0, NaN equals nothing).
  friend bool operator==(const JSONValue& a, const JSONValue& b);
  std::size_t hash() const;

 private:
  std::variant<std::monostate, bool, double, std::string, Array, Object> data_;
};

struct JSONMember {
  std::string key;
  JSONValue value;
};

}  // namespace quillex::core_services

template <>
struct std::hash<quillex::core_services::JSONValue> {
  std::size_t operator()(const quillex::core_services::JSONValue& value) const { return value.hash(); }
};
